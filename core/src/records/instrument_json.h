#pragma once

#include <string_view>
#include <vector>

#include "core_error.h"
#include "json/json_value.h"
#include "json/record_reader.h"
#include "records/instrument.h"

namespace quendrix {

template <>
const RecordDef<Instrument>& record_def<Instrument>();

// An INSTRUMENTS body: an array of instruments, all or nothing.
Result<std::vector<Instrument>> instruments_from_json(JsonValue body);
// One instrument straight from a response text: a repeated key fails, and
// nothing but white space may follow.
Result<Instrument> instrument_from_text(std::string_view text);

}  // namespace quendrix

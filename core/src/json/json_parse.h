#pragma once

#include <string_view>

#include "core_error.h"
#include "json/json_value.h"

namespace quendrix {

// Parses one whole JSON text into a value tree: nesting deeper than 128
// levels, ill-formed UTF-8 and anything after the value but white space are
// errors (CoreError::json with the position). A repeated key keeps its last
// value. Never throws.
Result<JsonValue> parse_json(std::string_view text);

}  // namespace quendrix

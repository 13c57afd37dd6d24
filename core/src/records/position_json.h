#pragma once

#include <optional>
#include <vector>

#include "core_error.h"
#include "json/json_value.h"
#include "json/record_reader.h"
#include "records/position.h"

namespace quendrix {

template <>
const RecordDef<Position>& record_def<Position>();
template <>
const RecordDef<PositionKey>& record_def<PositionKey>();

// A POSITIONS body: an array of positions, all or nothing.
Result<std::vector<Position>> positions_from_json(JsonValue body);
// null gives an absent key.
Result<std::optional<PositionKey>> position_key_from_json(JsonValue value);

}  // namespace quendrix

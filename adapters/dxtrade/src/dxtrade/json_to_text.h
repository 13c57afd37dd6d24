#pragma once

#include <string>

#include "json/json_value.h"

namespace quendrix::dxtrade {

// The compact JSON text of a value (no blanks), as the project's JSON writer
// writes it. A tree too deep to write gives the empty text.
std::string compact_json(const JsonValue& value);

// The text of an id that the platform may send in any JSON form: null gives
// the empty text, a string its own text, anything else its compact JSON text.
std::string json_to_text(const JsonValue& value);

}  // namespace quendrix::dxtrade

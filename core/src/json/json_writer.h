#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace quendrix {

// Appends the JSON number text of a finite float: shortest round-trip digits,
// plain notation for zero and magnitudes in [1e-5, 1e16), else d.ddde±x.
// Returns false (appending nothing) for NaN and infinities.
bool append_json_number(std::string& out, double value);
std::optional<std::string> json_number_text(double value);

// Appends a quoted JSON string. Ill-formed UTF-8 is written as U+FFFD so the
// output is always valid UTF-8 text.
void append_json_string(std::string& out, std::string_view text);

// Appends the compact form of a value tree (no blanks; object keys in the
// tree's order; a non-finite float as null). Fails, leaving `out`
// unspecified, when the tree is nested deeper than `max_depth` levels.
bool append_json_value(std::string& out, const JsonValue& value, int max_depth);

}  // namespace quendrix

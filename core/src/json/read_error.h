#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_text_reader.h"
#include "json/json_value.h"

namespace quendrix {

// How a failure text names the value found: string "abc", integer `5`,
// floating point `1.5`, boolean `true`, null, sequence, map.
std::string describe_json_value(const JsonValue& value);
std::string describe_json_number(const JsonNumber& number);
// Describes the value the reader is at, consuming it when it is a scalar.
// Empty when the reader failed on the way.
std::string describe_next_value(JsonTextReader& reader);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string nesting_too_deep();

// Fails the reader with "invalid type" for the value it is at.
bool fail_invalid_type(JsonTextReader& reader, std::string_view expected);

}  // namespace quendrix

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

// The value forms of the store's diagnostic lines. Counts are written as
// they are and need no helper.

// The text as it is, but with control characters escaped as in the quoted
// form, so that a broker's text cannot forge lines or steer the terminal.
std::string plain_text_form(std::string_view text);

// "text" with \" \\ \t \r \n escaped and other control characters as \u{hex}.
std::string quoted_text_form(std::string_view text);

// None or Some("text").
std::string opt_text_form(const std::optional<std::string>& text);

// Shortest round-trip decimal: 1.0, 0.25, 1e16, 1e-5, NaN, inf, -inf.
std::string number_form(double value);

// None or Some(number).
std::string opt_number_form(std::optional<double> value);

// true or false.
std::string_view flag_form(bool flag);

// ["a", "b"], [] when empty.
std::string text_list_form(const std::vector<std::string>& texts);

// None or Some({"key": "value", ...}).
std::string opt_text_map_form(const std::optional<std::map<std::string, std::string>>& map);

}  // namespace quendrix

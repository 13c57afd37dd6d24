#pragma once

#include <string>
#include <string_view>

#include "core_error.h"
#include "json/json_value.h"

namespace quendrix::dxtrade {

// {"password":...,"username":...}, compact, in that order.
std::string login_body(std::string_view username, std::string_view password);

// Success exactly when /loginInfoTO/successful is the boolean true; else the
// Login error showing the whole answer indented, members sorted by name.
Result<void> check_login_answer(const JsonValue& answer);

// Two blanks per level, one member or element per line, members in byte
// order of their names.
std::string indented_json(const JsonValue& value);

}  // namespace quendrix::dxtrade

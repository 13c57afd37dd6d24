#pragma once

#include <string>
#include <string_view>

namespace quendrix::dxtrade {

// The text with the value of every JSON member whose name is a secret's
// (password, passwd, secret, token, csrf, cookie or a session id, whole or
// as the name's last word, in any case) written as "***", whatever that
// value is: a string, a number, an object or an array.
// Works on any text, JSON or not, cut short or whole, in one pass.
std::string mask_secret_members(std::string_view text);

}  // namespace quendrix::dxtrade

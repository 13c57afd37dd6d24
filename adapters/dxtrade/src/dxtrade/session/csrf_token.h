#pragma once

#include <string>
#include <string_view>

namespace quendrix::dxtrade {

// The value of the landing page's csrf meta tag: the text between the first
// `content="` after the first `name="csrf"` and the next '"'. The search is
// byte-exact; when any piece is missing the token is empty.
std::string find_csrf_token(std::string_view page);

}  // namespace quendrix::dxtrade

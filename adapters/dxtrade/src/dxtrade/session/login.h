#pragma once

#include <string>
#include <string_view>

#include "config/credentials.h"
#include "core_error.h"
#include "dxtrade/session/cookie_jar.h"
#include "http/http_agent.h"

namespace quendrix::dxtrade {

// The landing page and the login, as the web page does them: cookies of
// both successful answers go to `jar`. Returns the page's CSRF token
// (possibly empty).
Result<std::string> log_in(http::Agent& agent, std::string_view base,
                           const Credentials& credentials, CookieJar& jar);

}  // namespace quendrix::dxtrade

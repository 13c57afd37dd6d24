#pragma once

#include <optional>
#include <string_view>

#include "core_error.h"
#include "dxtrade/session/cookie_jar.h"
#include "http/http_agent.h"

namespace quendrix::dxtrade {

// A switch the platform answered: accepted, or refused with a status error
// (its "[auth]" line already written; the error as it may be shown).
struct SwitchAnswer {
  std::optional<CoreError> refusal;
};

// POSTs the account switch with the switch headers and stores the answer's
// cookies in `jar`, also those of a refusal. Fails only when no answer came
// (the jar is then unchanged). The caller holds the jar's lock, if any.
Result<SwitchAnswer> switch_account(http::Agent& agent, std::string_view base,
                                    std::string_view csrf_token, std::string_view account_id,
                                    CookieJar& jar);

}  // namespace quendrix::dxtrade

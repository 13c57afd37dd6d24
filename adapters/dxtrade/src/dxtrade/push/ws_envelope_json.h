#pragma once

#include <string_view>

#include "core_error.h"
#include "dxtrade/push/ws_message.h"

namespace quendrix::dxtrade {

// Reads one envelope from the whole text: an object (keys in any order, a
// string "type" required, "type", "accountId" and "body" each at most once,
// other keys ignored) or an array of one to three elements in that order.
// Missing accountId or body read as null; white space may surround the value.
// The body is checked, not built: the envelope's body points into `text`.
Result<WsEnvelope> ws_envelope_from_text(std::string_view text);

}  // namespace quendrix::dxtrade

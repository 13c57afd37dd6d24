#pragma once

#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/ws_message.h"

namespace quendrix::dxtrade {

// Turns one envelope into exactly one typed message, reading its body by the
// message type (compared byte for byte). A type outside the known ones, or a
// body that does not read as a whole, gives WsMessage::Unhandled with the
// envelope's type and body unchanged. Never fails.
WsMessage dispatch_envelope(WsEnvelope envelope, const PushTrace& trace = PushTrace::standard());

}  // namespace quendrix::dxtrade

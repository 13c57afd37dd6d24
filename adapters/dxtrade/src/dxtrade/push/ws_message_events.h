#pragma once

#include <vector>

#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/ws_message.h"
#include "records/account.h"
#include "records/quote.h"
#include "records/wire_records.h"
#include "state/state_event.h"

namespace quendrix::dxtrade {

// The state events that carry one push message, in the order they are to be
// applied; none for an unhandled message (which is traced). Never fails.
std::vector<StateEvent> ws_message_to_events(WsMessage message,
                                             const PushTrace& trace = PushTrace::standard());

AccountInfo account_info_from_dxtrade(DxTradeAccount account);

// One PriceUpdate per quote, in order.
std::vector<StateEvent> price_update_events(std::vector<Quote> quotes);

}  // namespace quendrix::dxtrade

/*
 * Turns one typed push message into the state events that carry it. ws_message_to_events visits
 * the payload variant and moves its fields out, so the message is used up. Accounts are converted
 * to AccountInfo, quotes, trades and summaries expand to one PriceUpdate per quote in their order,
 * an unhandled message is traced and yields nothing, and every other kind becomes exactly one
 * event.
 */
#include "dxtrade/push/ws_message_events.h"

#include <type_traits>
#include <utility>

#include "dxtrade/json_to_text.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

using M = WsMessage;
using E = StateEvent;

// Most message kinds carry a single event; this builds that one-element list by moving the event
// in.
std::vector<StateEvent> one(StateEvent event) {
  std::vector<StateEvent> events;
  events.push_back(std::move(event));
  return events;
}

// The whole list and the current account go out as one Accounts event, so they apply together;
// with no current account, event.current stays at its default.
std::vector<StateEvent> accounts_events(M::Accounts message) {
  E::Accounts event;
  event.accounts.reserve(message.accounts.size());
  for (DxTradeAccount& account : message.accounts) {
    event.accounts.push_back(account_info_from_dxtrade(std::move(account)));
  }
  if (message.current) event.current = account_info_from_dxtrade(std::move(*message.current));
  return one(std::move(event));
}

void trace_unhandled(const M::Unhandled& message, const PushTrace& trace) {
  // The compact body text is built only when tracing is on, and is cut to its first 200 UTF-8
  // characters so a large body cannot flood the trace.
  if (!trace.on()) return;
  const std::string body = compact_json(message.body);
  trace.line("[ws] Unhandled message type={} body={}", message.type,
             text::utf8_first_chars(body, 200));
}

}  // namespace

AccountInfo account_info_from_dxtrade(DxTradeAccount account) {
  // The id arrives as a JSON value and is turned into text here; the other fields are moved over
  // as they are.
  return AccountInfo{.id = json_to_text(account.id),
                     .accountCode = std::move(account.accountCode),
                     .cashType = std::move(account.cashType),
                     .tradeAssetTypes = std::move(account.tradeAssetTypes),
                     .currency = std::move(account.currency),
                     .paperMoney = account.paperMoney};
}

std::vector<StateEvent> price_update_events(std::vector<Quote> quotes) {
  std::vector<StateEvent> events;
  events.reserve(quotes.size());
  for (Quote& quote : quotes) events.emplace_back(E::PriceUpdate{std::move(quote)});
  return events;
}

std::vector<StateEvent> ws_message_to_events(WsMessage message, const PushTrace& trace) {
  return std::visit(
      [&](auto&& m) -> std::vector<StateEvent> {
        using T = std::remove_cvref_t<decltype(m)>;
        if constexpr (std::is_same_v<T, M::Accounts>) {
          return accounts_events(std::move(m));
        } else if constexpr (std::is_same_v<T, M::AccountSwitched>) {
          return one(E::AccountSwitched{std::move(m.account_id)});
        } else if constexpr (std::is_same_v<T, M::AccountMetrics>) {
          return one(E::AccountMetrics{std::move(m.metrics), std::move(m.account_id)});
        } else if constexpr (std::is_same_v<T, M::Orders>) {
          return one(E::Orders{std::move(m.account_id), std::move(m.orders)});
        } else if constexpr (std::is_same_v<T, M::Positions>) {
          return one(E::Positions{std::move(m.account_id), std::move(m.positions)});
        } else if constexpr (std::is_same_v<T, M::Instruments>) {
          return one(E::Instruments{std::move(m.instruments)});
        } else if constexpr (std::is_same_v<T, M::Quotes> || std::is_same_v<T, M::Trades> ||
                             std::is_same_v<T, M::Summaries>) {
          // A summaries message, whose list is always empty, gives no events at all.
          return price_update_events(std::move(m.quotes));
        } else if constexpr (std::is_same_v<T, M::ShortLocateDestinations>) {
          return one(E::ShortLocateDestinations{std::move(m.codes)});
        } else {
          // Any new payload type fails to compile here until it gets its own branch.
          static_assert(std::is_same_v<T, M::Unhandled>);
          trace_unhandled(m, trace);
          return {};
        }
      },
      std::move(message.payload));
}

}  // namespace quendrix::dxtrade

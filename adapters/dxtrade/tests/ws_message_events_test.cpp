/*
 * Tests ws_message_to_events, which turns each parsed push message into store events, tracing only
 * unhandled messages. Some tests inspect event payloads directly. Others apply the events in order
 * to a fresh AppState and compare what the store then holds, including for account ids that came
 * as any JSON form.
 */
#include "dxtrade/push/ws_message_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "push_test_support.h"
#include "state/app_state.h"

namespace quendrix::dxtrade {
namespace {

using testing::json;
using M = WsMessage;
using E = StateEvent;

// Events compare by what they do: applied in order to a fresh store.
AppState applied(std::vector<StateEvent> events) {
  // Events are applied in order, so an Accounts event at the front can set the current account
  // before any figures arrive.
  AppState state = AppState::create();
  for (auto& event : events) state.apply(std::move(event));
  return state;
}

Quote priced(std::string symbol, double last) {
  return Quote{.last = last, .symbol = std::move(symbol)};
}

// Quote A appears twice, and both updates must be kept in their original order.
TEST(WsMessageEvents, OnePriceUpdatePerQuoteInOrder) {
  const auto events = ws_message_to_events(
      M::Quotes{{priced("A", 1), priced("B", 2), priced("A", 3)}}, PushTrace::silent());
  ASSERT_EQ(events.size(), 3u);
  std::vector<Quote> quotes;
  for (const auto& event : events) quotes.push_back(std::get<E::PriceUpdate>(event.payload).quote);
  EXPECT_EQ(quotes, (std::vector<Quote>{priced("A", 1), priced("B", 2), priced("A", 3)}));
}

TEST(WsMessageEvents, MessagesWithoutEventsYieldNone) {
  std::vector<std::string> lines;
  const auto trace = PushTrace::capture(lines);
  EXPECT_TRUE(ws_message_to_events(M::Quotes{}, trace).empty());
  EXPECT_TRUE(ws_message_to_events(M::Trades{}, trace).empty());
  EXPECT_TRUE(ws_message_to_events(M::Summaries{}, trace).empty());
  EXPECT_TRUE(ws_message_to_events(M::Unhandled{"NEWS", json("null")}, trace).empty());
  // Empty quote, trade and summary lists add no trace line; only the unhandled message writes one.
  EXPECT_EQ(lines, (std::vector<std::string>{"[ws] Unhandled message type=NEWS body=null"}));
}

TEST(WsMessageEvents, UnhandledTraceCutsTheBodyByCharacters) {
  // 199 ASCII characters after the opening quote, then two-byte characters.
  const std::string text = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";
  std::vector<std::string> lines;
  // The type is printed whole, bars and all 250 't' included. The body is cut at 200 characters:
  // the quote plus 199 'x' fill them, so the two-byte "é" after them is dropped.
  ws_message_to_events(M::Unhandled{"T|" + std::string(250, 't'), JsonValue(text)},
                       PushTrace::capture(lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[ws] Unhandled message type=T|" + std::string(250, 't') + " body=\"" +
                          std::string(199, 'x'));
  lines.clear();
  ws_message_to_events(M::Unhandled{"T", JsonValue(std::string(198, 'x') + "\xC3\xA9")},
                       PushTrace::capture(lines));
  // A quote, 198 'x' and one "é" are exactly 200 characters in 201 bytes, so nothing is cut.
  EXPECT_EQ(lines[0], "[ws] Unhandled message type=T body=\"" + std::string(198, 'x') + "\xC3\xA9");
}

TEST(WsMessageEvents, AccountsBecomeOneAccountsEvent) {
  DxTradeAccount first;
  first.id = json("12345");
  first.accountCode = "C1";
  first.paperMoney = true;
  first.tradeAssetTypes = std::vector<std::string>{"FX", "CFD"};
  DxTradeAccount second;
  second.id = json("\"B\"");
  const auto events =
      ws_message_to_events(M::Accounts{{first, second}, first}, PushTrace::silent());
  ASSERT_EQ(events.size(), 1u);
  const auto& accounts = std::get<E::Accounts>(events[0].payload);
  ASSERT_EQ(accounts.accounts.size(), 2u);
  EXPECT_EQ(accounts.accounts[0], (AccountInfo{.id = "12345",
                                               .accountCode = "C1",
                                               .tradeAssetTypes = first.tradeAssetTypes,
                                               .paperMoney = true}));
  EXPECT_EQ(accounts.accounts[1], AccountInfo{.id = "B"});
  EXPECT_EQ(accounts.current, accounts.accounts[0]);

  // An empty optional for current gives an event with no current account.
  const auto without_current = ws_message_to_events(M::Accounts{{second}, {}}, PushTrace::silent());
  EXPECT_FALSE(std::get<E::Accounts>(without_current[0].payload).current.has_value());
}

TEST(WsMessageEvents, AccountIdTakesAnyJsonForm) {
  const struct {
    std::string id_json;
    std::string id;
  } cases[] = {
      {"12345", "12345"},
      {"\"A 1\"", "A 1"},
      {"null", ""},
      {"[1, \"x\"]", "[1,\"x\"]"},
      {"{\"k\" : true}", "{\"k\":true}"},
      {"1.5", "1.5"},
  };
  for (const auto& c : cases) {
    DxTradeAccount account;
    account.id = json(c.id_json);
    const AccountInfo info = account_info_from_dxtrade(account);
    EXPECT_EQ(info.id, c.id) << c.id_json;
    // Only fields present on the platform's account are set; paperMoney stays absent rather than
    // defaulting.
    EXPECT_FALSE(info.paperMoney.has_value()) << "absent stays absent, not false";
  }
}

TEST(WsMessageEvents, EachMessageReachesTheStore) {
  AccountMetrics metrics;
  metrics.equity = 5;
  Order order;
  order.orderId = "o1";
  Position position;
  position.uid = "p1";
  // Figures are shown only for a current account.
  std::vector<StateEvent> events{StateEvent::Accounts{{{.id = "A"}}, AccountInfo{.id = "A"}}};
  for (M message : {M(M::AccountMetrics{metrics, ""}), M(M::Orders{"", {order}}),
                    M(M::Positions{"", {position}}), M(M::Instruments{{Instrument{.symbol = "S"}}}),
                    M(M::ShortLocateDestinations{{"L1"}}), M(M::Trades{{priced("S", 9)}})}) {
    for (auto& event : ws_message_to_events(std::move(message), PushTrace::silent())) {
      events.push_back(std::move(event));
    }
  }
  const AppState state = applied(std::move(events));
  EXPECT_EQ(state.metrics, metrics);
  EXPECT_EQ(state.orders, std::vector<Order>{order});
  EXPECT_EQ(state.positions.size(), 1u);
  EXPECT_EQ(state.instruments.size(), 1u);
  EXPECT_EQ(state.short_locate_destinations, std::vector<std::string>{"L1"});
  ASSERT_NE(state.quotes.find("S"), nullptr);
  EXPECT_EQ(state.quotes.find("S")->last, 9.0);
}

TEST(WsMessageEvents, EmptyListsAndSwitchesKeepTheirAccount) {
  auto orders = ws_message_to_events(M::Orders{"A7", {}}, PushTrace::silent());
  ASSERT_EQ(orders.size(), 1u);
  // An empty order list still gives one event that carries its account id.
  EXPECT_EQ(std::get<E::Orders>(orders[0].payload).account_id, "A7");
  EXPECT_TRUE(std::get<E::Orders>(orders[0].payload).orders.empty());
  auto positions = ws_message_to_events(M::Positions{"A8", {}}, PushTrace::silent());
  EXPECT_EQ(std::get<E::Positions>(positions[0].payload).account_id, "A8");
  auto switched = ws_message_to_events(M::AccountSwitched{""}, PushTrace::silent());
  // An empty switch id is passed through unchanged rather than dropped.
  EXPECT_EQ(std::get<E::AccountSwitched>(switched[0].payload).account_id, "");
}

}  // namespace
}  // namespace quendrix::dxtrade

#include "dxtrade/push/event_outbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace quendrix::dxtrade {
namespace {

using E = StateEvent;

E price(std::string symbol, std::optional<double> bid, std::optional<double> ask = {},
        std::optional<double> last = {}) {
  return E::PriceUpdate{Quote{.bid = bid, .ask = ask, .last = last, .symbol = std::move(symbol)}};
}

E metrics(std::string account, double equity) {
  AccountMetrics figures;
  figures.equity = equity;
  return E::AccountMetrics{figures, std::move(account)};
}

E orders(std::size_t count) { return E::Orders{"ACC", std::vector<Order>(count)}; }
E positions(std::size_t count) { return E::Positions{"ACC", std::vector<Position>(count)}; }

std::string figure(std::optional<double> value) { return value ? fmt::format("{}", *value) : "-"; }

std::string describe(const E& event) {
  if (const auto* p = std::get_if<E::PriceUpdate>(&event.payload))
    return fmt::format("price {} {}/{}/{}", p->quote.symbol, figure(p->quote.bid),
                       figure(p->quote.ask), figure(p->quote.last));
  if (const auto* m = std::get_if<E::AccountMetrics>(&event.payload))
    return fmt::format("metrics '{}' {}", m->account_id, figure(m->metrics.equity));
  if (const auto* o = std::get_if<E::Orders>(&event.payload))
    return fmt::format("orders {}", o->orders.size());
  if (const auto* o = std::get_if<E::Positions>(&event.payload))
    return fmt::format("positions {}", o->positions.size());
  if (const auto* s = std::get_if<E::AccountSwitched>(&event.payload))
    return "switched " + s->account_id;
  if (std::holds_alternative<E::Tick>(event.payload)) return "tick";
  return "other";
}

// The first event fills a channel of one place; the rest wait until the
// terminal takes, the outbox offering what waits after each take.
TEST(EventOutbox, WhatWaitsForAFullChannelFoldsByKeyKeepsOrderAndDropsPastItsBound) {
  const struct {
    const char* name;
    std::size_t most_records;
    std::vector<E> sent;
    std::vector<std::string> taken;
    std::vector<std::string> lines;
  } cases[] = {
      {"a symbol's quotes fold field by field where the first waits",
       100,
       {orders(1), price("A", 1), price("B", 5), orders(2), price("A", {}, 2),
        price("A", {}, {}, 3), price("B", 6), metrics("X", 1), metrics("X", 2)},
       {"orders 1", "price A 1/2/3", "price B 6/-/-", "orders 2", "metrics 'X' 2"},
       {}},
      {"nothing folds across an account switch",
       100,
       {orders(1), metrics("", 1), price("A", 1), E::AccountSwitched{"Y"}, metrics("", 2),
        price("A", 2)},
       {"orders 1", "metrics '' 1", "price A 1/-/-", "switched Y", "metrics '' 2", "price A 2/-/-"},
       {}},
      {"a Tick says nothing while events wait",
       100,
       {orders(1), price("A", 1), E::Tick{}},
       {"orders 1", "price A 1/-/-"},
       {}},
      {"past the bound what comes is dropped, but folds still fold",
       4,
       {orders(1), orders(2), price("A", 1), positions(1), price("B", 1), price("A", 2), orders(1)},
       {"orders 1", "orders 2", "price A 2/-/-", "positions 1"},
       {"[dxtrade] the screen fell behind the push stream: 2 updates dropped (at most 4 records "
        "wait while the screen is busy)"}},
      {"one event larger than the bound waits alone",
       4,
       {orders(1), orders(9)},
       {"orders 1", "orders 9"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [sender, receiver] = make_event_channel(1);
    std::vector<std::string> lines;
    EventOutbox outbox(sender, c.most_records,
                       [&lines](std::string_view line) { lines.emplace_back(line); });
    for (const E& event : c.sent) ASSERT_TRUE(outbox.send(E(event)));
    std::vector<std::string> taken;
    for (;;) {
      auto next = receiver.try_recv();
      auto* event = std::get_if<E>(&next);
      if (!event) break;
      taken.push_back(describe(*event));
      ASSERT_TRUE(outbox.offer());
    }
    EXPECT_FALSE(outbox.backlogged());
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(EventOutbox, AGoneReceiverFailsTheSendAndTheFlush) {
  auto [sender, receiver] = make_event_channel(1);
  EventOutbox outbox(sender);
  ASSERT_TRUE(outbox.send(orders(1)));
  ASSERT_TRUE(outbox.send(orders(2)));
  { EventReceiver gone = std::move(receiver); }
  EXPECT_FALSE(outbox.send(orders(3)));
  EXPECT_FALSE(outbox.offer());
  outbox.flush();  // returns at once
}

}  // namespace
}  // namespace quendrix::dxtrade

// How fast the order-update loop takes a burst from TWS: 10,000 updates
// (openOrder and orderStatus of 5,000 orders) converted, sent on the event
// channel and applied to the store, with no pause between them.
// items_per_second is updates per second. The baseline only drains the same
// burst from the subscription.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <variant>

#include "broker/event_channel.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/stream/order_stream.h"
#include "state/app_state.h"
#include "tws/client.h"
#include "tws_order_builders.h"

namespace quendrix::ibkr {
namespace {

constexpr int kOrders = 5000;

tws::OpenOrder open_order(int i) {
  return quendrix::testing::fake_tws::open_order_of(
      {.id = 1000 + i,
       .contract =
           quendrix::testing::fake_tws::contract_of({.con_id = 265598,
                                                     .symbol = "SYM" + std::to_string(i % 100),
                                                     .sec_type = "STK",
                                                     .exchange = "SMART",
                                                     .currency = "USD"}),
       .action = i % 2 == 0 ? "BUY" : "SELL",
       .quantity = 100,
       .type = "LMT",
       .limit = 101.25,
       .tif = "DAY",
       .account = "DU111",
       .status = "Submitted"});
}

tws::OrderStatus order_status(int i) {
  tws::OrderStatus status;
  status.order_id = 1000 + i;
  status.status = "Submitted";
  status.filled = 40;
  status.remaining = 60;
  status.avg_fill_price = 101.2;
  return status;
}

// A subscription already holding the burst and then ended, as after the
// session closed, so the loop returns once it has drained it.
tws::Stream<tws::OrderUpdate> burst() {
  auto mailbox = std::make_shared<tws::detail::Mailbox<tws::OrderUpdate>>();
  for (int i = 0; i < kOrders; ++i) {
    mailbox->push(open_order(i));
    mailbox->push(order_status(i));
  }
  mailbox->end(tws::StreamEnd{tws::StreamEnd::Reason::Closed, "closed"});
  return tws::Stream<tws::OrderUpdate>(std::move(mailbox), nullptr);
}

void BM_IbkrOrderBurst(benchmark::State& state) {
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  const IbkrBroker broker(nullptr, "DU111", shutdown);
  for (auto _ : state) {
    state.PauseTiming();
    auto updates = burst();
    auto [sender, receiver] = make_event_channel(sync::kUnbounded);
    AppState store = AppState::create();
    state.ResumeTiming();
    // Drained only afterwards: the whole burst may wait on the channel.
    order_stream_loop(updates, broker, *shutdown, sender);
    for (;;) {
      auto event = receiver.try_recv();
      if (!std::holds_alternative<StateEvent>(event)) break;
      store.apply(std::move(std::get<StateEvent>(event)));
    }
    benchmark::DoNotOptimize(store.orders.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kOrders);
}
BENCHMARK(BM_IbkrOrderBurst)->Unit(benchmark::kMillisecond);

void BM_IbkrOrderBurstBaseline(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto updates = burst();
    state.ResumeTiming();
    int taken = 0;
    while (auto update = updates.poll()) {
      benchmark::DoNotOptimize(&*update);
      ++taken;
    }
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kOrders);
}
BENCHMARK(BM_IbkrOrderBurstBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendrix::ibkr

BENCHMARK_MAIN();

#include "ibkr/stream/streams.h"

#include <array>
#include <cfloat>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "diagnostics.h"
#include "expected/try.h"
#include "ibkr/reads/account_reads.h"
#include "ibkr/reads/account_summary.h"
#include "ibkr/reads/positions_read.h"
#include "ibkr/reads/read_outcome.h"
#include "ibkr/stream/order_stream.h"
#include "tws/server_versions.h"

namespace quendrix::ibkr {
namespace {

// The figures the P&L thread takes from the account summary.
constexpr std::array kSummaryFigures = {
    &AccountMetrics::availableFunds,  &AccountMetrics::equity,
    &AccountMetrics::initialMargin,   &AccountMetrics::maintenanceMargin,
    &AccountMetrics::netLiquidation,  &AccountMetrics::cashWithoutLoan,
    &AccountMetrics::stockBuyingPower};

// TWS sends DBL_MAX for a figure it has not computed.
std::optional<double> computed(std::optional<double> value) {
  if (value && *value == DBL_MAX) return std::nullopt;
  return value;
}

// Starts a detached thread; one that cannot start is reported, since no
// caller is left to tell.
template <class Body>
void start_detached(const char* what, Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::exception& error) {
    diagnostic("[ibkr] cannot start {} thread: {}", what, error.what());
  }
}

// True while the session can still answer: TWS gone away ends the polls, so
// the event channel can close.
bool session_open(const IbkrBroker& broker) {
  const auto client = broker.client();
  return client && (*client)->is_open();
}

bool shut_down(const IbkrBroker& broker) {
  return broker.shutdown_flag()->load(std::memory_order_relaxed);
}

// Waits out the poll period in steps, checking the flag and the session
// before each, and ends the wait at once when the account is switched past
// `followed` switches. The choice as it then stands; none when the flag was
// seen set or the session has ended.
std::optional<IbkrBroker::AccountChoice> await_poll(const IbkrBroker& broker,
                                                    std::uint64_t followed) {
  const Timings& timings = broker.timings();
  for (int step = 0; step < timings.poll_pauses; ++step) {
    if (shut_down(broker) || !session_open(broker)) return std::nullopt;
    auto choice =
        broker.await_switch(followed, std::chrono::steady_clock::now() + timings.poll_pause);
    if (choice.switches != followed) return choice;
  }
  if (shut_down(broker)) return std::nullopt;
  return broker.account_choice();
}

// The state moves to the account first, so that what follows is shown as
// its own; then its lists are read as the connect reads them (its figures
// come from the P&L thread, which follows the switch too). False once the
// receiver or the session is gone.
bool follow_switch(const EventSender& sender, IbkrBroker& broker,
                   const IbkrBroker::AccountChoice& choice) {
  if (!sender.send(StateEvent::AccountSwitched{choice.account})) return false;
  // Orders naming the account may go once the terminal has been told.
  broker.switch_sent(choice.switches);
  auto client = broker.client();
  if (!client) return false;
  AccountLists lists =
      read_account_lists(**client, choice.account, broker.timings(), broker.client_id());
  note_row_kinds(broker.contract_kinds(), lists);
  if (lists.positions.outcome == ReadOutcome::SessionClosed) return false;
  for (auto& event : account_list_events(std::move(lists))) {
    if (!sender.send(std::move(event))) return false;
  }
  return true;
}

void poll_positions(const EventSender& sender, IbkrBroker& broker) {
  // The connect read the account chosen then.
  std::uint64_t followed = 0;
  while (auto choice = await_poll(broker, followed)) {
    if (choice->switches != followed) {
      followed = choice->switches;
      if (!follow_switch(sender, broker, *choice)) return;
      continue;
    }
    auto client = broker.client();
    if (!client) return;
    // A switch ends the read at once: the screen follows it without waiting
    // for an answer about the account left.
    const auto switched = [&] { return broker.account_choice().switches != followed; };
    PositionsRead read = read_positions(**client, choice->account, broker.timings(),
                                        std::chrono::steady_clock::time_point::max(), switched);
    broker.contract_kinds().note_positions(read.non_stock);
    // A read that failed says nothing about the positions: keep what is shown.
    if (read.outcome == ReadOutcome::SessionClosed) return;
    if (read.outcome != ReadOutcome::Complete) continue;
    if (!sender.send(
            StateEvent::Positions{std::move(choice->account), std::move(read.positions)})) {
      return;
    }
  }
}

// The P&L subscription of one account and the summary figures its metrics
// are shown over. Dropping it sends cancelPnL while the session lasts.
struct PnlSubscription {
  std::string account;
  std::optional<tws::Stream<tws::PnlUpdate>> updates;
  std::optional<AccountMetrics> summary;
};

// Moves the subscription to `account`: the old one is cancelled, the
// figures of the account left are not shown over the new one's P&L, and the
// new account's summary is sent at once, as the connect shows it. False
// when the new subscription cannot be made or the receiver is gone.
bool move_pnl(const EventSender& sender, PnlSubscription& subscription, const IbkrBroker& broker,
              std::string account) {
  subscription.updates.reset();
  subscription.summary.reset();
  subscription.account = std::move(account);
  auto client = broker.client();
  if (!client) return false;
  auto opened = open_pnl(**client, subscription.account);
  if (!opened) {
    diagnostic("[ibkr] P&L stream for {} could not start: {}", subscription.account,
               opened.error().text());
    return false;
  }
  subscription.updates.emplace(std::move(*opened));
  subscription.summary = fetch_account_summary(**client, subscription.account, broker.timings());
  client->reset();
  return !subscription.summary ||
         sender.send(StateEvent::AccountMetrics{*subscription.summary, subscription.account});
}

void stream_pnl(const EventSender& sender, PnlSubscription& subscription,
                const IbkrBroker& broker) {
  const Timings& timings = broker.timings();
  for (;;) {
    if (std::string wanted = broker.selected_account(); wanted != subscription.account) {
      if (!move_pnl(sender, subscription, broker, std::move(wanted))) return;
    }
    // Bounded, so that a switch is followed while TWS sends nothing.
    auto update =
        subscription.updates->next_until(std::chrono::steady_clock::now() + timings.switch_check);
    if (!update) {
      if (update.error().is_timeout() && !shut_down(broker)) continue;
      report_failed_read("P&L updates", update.error());
      return;
    }
    // Only the latest figures matter: take everything that queued up meanwhile.
    while (auto later = subscription.updates->poll()) update = std::move(*later);
    auto client = broker.client();
    if (!client) return;
    keep_summary_figures(subscription.summary,
                         fetch_account_summary(**client, subscription.account, timings));
    const int server_version = (*client)->server_version();
    client->reset();
    if (!sender.send(StateEvent::AccountMetrics{
            pnl_metrics(*update, subscription.summary, server_version), subscription.account})) {
      return;
    }
  }
}

}  // namespace

AccountMetrics pnl_metrics(const tws::PnlUpdate& update,
                           const std::optional<AccountMetrics>& summary, int server_version) {
  AccountMetrics metrics;
  if (summary) {
    for (const auto figure : kSummaryFigures) metrics.*figure = (*summary).*figure;
  }
  metrics.openPl = computed(update.unrealized_pnl);
  // Servers before realized P&L report none: the day's closed P&L counts as
  // 0. From then on an absent one is a figure TWS did not compute.
  metrics.dayClosedPl = server_version < tws::kServerVersionRealizedPnl
                            ? std::optional(0.0)
                            : computed(update.realized_pnl);
  metrics.dayNetPl = computed(update.daily_pnl);
  return metrics;
}

void keep_summary_figures(std::optional<AccountMetrics>& kept,
                          const std::optional<AccountMetrics>& fresh) {
  if (!fresh) return;
  if (!kept) kept.emplace();
  for (const auto figure : kSummaryFigures) {
    if ((*fresh).*figure) (*kept).*figure = (*fresh).*figure;
  }
}

void position_polling_thread(EventSender sender, StreamCapture capture) noexcept {
  try {
    start_detached("order stream",
                   [sender, updates = std::move(capture.order_updates), broker = capture.broker,
                    shutdown = capture.shutdown]() mutable {
                     order_stream_thread(std::move(sender), std::move(updates), std::move(broker),
                                         std::move(shutdown));
                   });
    start_detached("P&L stream",
                   [sender, pnl = std::move(capture.pnl_updates), broker = capture.broker,
                    account = capture.pnl_account, summary = capture.summary]() mutable {
                     pnl_stream_thread(std::move(sender), std::move(pnl), std::move(broker),
                                       std::move(account), std::move(summary));
                   });
    poll_positions(sender, *capture.broker);
  } catch (...) {
    // Allocation failures end the thread like a failed send.
  }
  diagnostic("[ibkr] position polling thread exited");
}

void pnl_stream_thread(EventSender sender, tws::Stream<tws::PnlUpdate> pnl_updates,
                       std::shared_ptr<IbkrBroker> broker, std::string account,
                       std::optional<AccountMetrics> summary) noexcept {
  std::optional<PnlSubscription> subscription;
  try {
    subscription.emplace(
        PnlSubscription{std::move(account), std::move(pnl_updates), std::move(summary)});
    stream_pnl(sender, *subscription, *broker);
  } catch (...) {
    // As after a failed send.
  }
  // Letting go of the subscription sends cancelPnL while the session lasts.
  subscription.reset();
  diagnostic("[ibkr] P&L stream thread exited");
}

tws::TwsResult<tws::Stream<tws::PnlUpdate>> open_pnl(tws::Client& client,
                                                     const std::string& account) {
  const std::int32_t request_id = QUENDRIX_TRY(client.next_request_id());
  return client.pnl(request_id, account, "");
}

Result<StreamStart> start_ibkr_streams(StreamCapture capture) {
  return spawn_event_thread([capture = std::move(capture)](EventSender sender) mutable {
    position_polling_thread(std::move(sender), std::move(capture));
  });
}

StreamStarter make_stream_starter(StreamCapture capture) {
  return [capture = std::move(capture)]() mutable -> Result<StreamStart> {
    return start_ibkr_streams(std::move(capture));
  };
}

}  // namespace quendrix::ibkr

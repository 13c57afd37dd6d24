#include "ibkr/stream/streams.h"

#include <array>
#include <cfloat>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "diagnostics.h"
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

// Sleeps the poll period in steps, checking the flag and the session before
// each; false when the flag was seen set or the session has ended.
bool sleep_poll_period(const IbkrBroker& broker) {
  const Timings& timings = broker.timings();
  for (int step = 0; step < timings.poll_pauses; ++step) {
    if (broker.shutdown_flag()->load(std::memory_order_relaxed)) return false;
    if (!session_open(broker)) return false;
    std::this_thread::sleep_for(timings.poll_pause);
  }
  return true;
}

void poll_positions(const EventSender& sender, const IbkrBroker& broker) {
  while (sleep_poll_period(broker)) {
    auto client = broker.client();
    if (!client) return;
    std::string account = broker.selected_account();
    PositionsRead read = read_positions(**client, account, broker.timings());
    // A read that failed says nothing about the positions: keep what is shown.
    if (read.outcome == ReadOutcome::SessionClosed) return;
    if (read.outcome != ReadOutcome::Complete) continue;
    if (!sender.send(StateEvent::Positions{std::move(account), std::move(read.positions)})) return;
  }
}

void stream_pnl(const EventSender& sender, tws::Stream<tws::PnlUpdate>& pnl_updates,
                const IbkrBroker& broker, std::optional<AccountMetrics> summary) {
  const std::string account = broker.selected_account();
  for (;;) {
    auto update = pnl_updates.next();
    if (!update) {
      report_failed_read("P&L updates", update.error());
      return;
    }
    // Only the latest figures matter: take everything that queued up meanwhile.
    while (auto later = pnl_updates.poll()) update = std::move(*later);
    auto client = broker.client();
    if (!client) return;
    keep_summary_figures(summary, fetch_account_summary(**client, account, broker.timings()));
    const int server_version = (*client)->server_version();
    client->reset();
    if (!sender.send(
            StateEvent::AccountMetrics{pnl_metrics(*update, summary, server_version), account})) {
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
    start_detached("P&L stream", [sender, pnl = std::move(capture.pnl_updates),
                                  broker = capture.broker, summary = capture.summary]() mutable {
      pnl_stream_thread(std::move(sender), std::move(pnl), std::move(broker), std::move(summary));
    });
    poll_positions(sender, *capture.broker);
  } catch (...) {
    // Allocation failures end the thread like a failed send.
  }
  diagnostic("[ibkr] position polling thread exited");
}

void pnl_stream_thread(EventSender sender, tws::Stream<tws::PnlUpdate> pnl_updates,
                       std::shared_ptr<IbkrBroker> broker,
                       std::optional<AccountMetrics> summary) noexcept {
  std::optional<tws::Stream<tws::PnlUpdate>> subscription(std::move(pnl_updates));
  try {
    stream_pnl(sender, *subscription, *broker, std::move(summary));
  } catch (...) {
    // As after a failed send.
  }
  // Letting go of the subscription sends cancelPnL while the session lasts.
  subscription.reset();
  diagnostic("[ibkr] P&L stream thread exited");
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

#include "order_log/order_logger.h"

#include <malloc.h>
#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "debug_log.h"
#include "order_log/program_order_log.h"

namespace quendrix {
namespace {

// The channel has no unbounded wait; a long bounded one, repeated, is the same.
constexpr auto kIdleWait = std::chrono::hours(1);

void order_logger_thread(std::string db_path, OrderLogReceiver receiver) noexcept {
  pthread_setname_np(pthread_self(), "order-logger");
  try {
    // Rows handed over after this are dropped with the queue, so the one
    // line is the whole trace of a log that could not be set up.
    if (auto done = order_logger(db_path, std::move(receiver)); !done) {
      diagnostic_and_debug_line(fmt::format("[order] order log off: {}", done.error().text()));
    }
  } catch (...) {
    // The log is best-effort: nothing it does may end the process.
  }
}

// Orders written since the heap was last trimmed beyond which an emptied
// queue trims it. A storm waits by the hundred thousand here and upstream;
// once it is written, glibc would give back only the top of each heap and
// keep the rest of the freed pages for good.
constexpr std::size_t kTrimAfterOrders = 10'000;

void give_back_freed_pages() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

enum class Burst { Continues, Ends };

// Writes `first` and every batch queued behind it, then commits what is still
// open: a storm of single-order batches costs one sync of the file per
// transaction, not one per order. `written` counts the orders handed to the
// database.
Burst write_burst(OrderLogWriter& writer, OrderLogReceiver& receiver, OrderLogMessage first,
                  std::size_t& written) {
  Burst outcome = Burst::Continues;
  for (OrderLogMessage message = std::move(first);;) {
    if (std::holds_alternative<OrderLogShutdown>(message)) {
      outcome = Burst::Ends;
      break;
    }
    auto& batch = std::get<OrderLogBatch>(message);
    written += batch.orders.size();
    writer.write(std::move(batch));
    receiver.progress().done(writer.take_done());
    if (writer.off()) return Burst::Ends;
    auto next = receiver.try_recv();
    if (std::holds_alternative<sync::Disconnected>(next)) {
      outcome = Burst::Ends;
      break;
    }
    if (std::holds_alternative<sync::Empty>(next)) break;
    message = std::move(std::get<OrderLogMessage>(next));
  }
  writer.commit();
  receiver.progress().done(writer.take_done());
  return writer.off() ? Burst::Ends : outcome;
}

std::string bytes_text(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return fmt::format("{} MiB", bytes / kMiB);
  return fmt::format("{} bytes", bytes);
}

// One line for the whole life of a logger, on standard error and in the
// debug log.
void say_dropped_rows(const OrderLogSender& sender) {
  const std::uint64_t dropped = sender.dropped_rows();
  if (dropped == 0) return;
  const std::uint64_t first_or_final = sender.dropped_first_or_final();
  const OrderLogBounds& bounds = sender.bounds();
  diagnostic_and_debug_line(fmt::format(
      "[order] order log fell behind: {} order updates not logged{} (past {} waiting for the "
      "file only each order's first row and final status are queued, and nothing past {})",
      dropped,
      first_or_final == 0
          ? std::string()
          : fmt::format(", {} of them first rows or final statuses", first_or_final),
      bytes_text(bounds.updates_dropped_past), bytes_text(bounds.all_dropped_past)));
}

}  // namespace

void submit_orders(const OrderLogSender& sender, std::string_view account,
                   const std::vector<Order>& orders) {
  sender.submit(account, orders);
}

void stop_order_logger(std::optional<OrderLogSender>& order_log_tx) {
  std::optional<OrderLogSender> sender = std::exchange(order_log_tx, std::nullopt);
  if (!sender) return;
  say_dropped_rows(*sender);
}

Result<void> order_logger(const std::string& db_path, OrderLogReceiver receiver,
                          OrderLogLimits limits) {
  const auto off = [&](const CoreError& why) {
    receiver.progress().off(why.text());
    return std::unexpected(why);
  };
  auto db = OrderLogDb::open(db_path, &receiver.progress());
  if (!db) return off(db.error());
  OrderLogWriter writer(*db, limits);
  std::size_t written_since_trim = 0;
  for (;;) {
    auto received = receiver.recv_for(kIdleWait);
    if (std::holds_alternative<sync::Timeout>(received)) continue;
    if (std::holds_alternative<sync::Disconnected>(received)) return {};
    const Burst burst = write_burst(
        writer, receiver, std::move(std::get<OrderLogMessage>(received)), written_since_trim);
    if (writer.off()) return off(*writer.off());
    if (burst == Burst::Ends) return {};
    if (written_since_trim >= kTrimAfterOrders) {
      written_since_trim = 0;
      give_back_freed_pages();
    }
  }
}

std::expected<OrderLoggerThread, std::string> spawn_order_logger(std::string db_path,
                                                                 OrderLogBounds bounds) {
  auto [sender, receiver] = make_order_log_queue(bounds);
  try {
    std::thread thread(order_logger_thread, std::move(db_path), std::move(receiver));
    return OrderLoggerThread{std::move(sender), sync::DetachingThread(std::move(thread))};
  } catch (const std::system_error& e) {
    return std::unexpected(
        fmt::format("Failed to spawn order-logger thread: {}", e.code().message()));
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Failed to spawn order-logger thread: {}", e.what()));
  }
}

void adopt_order_logger(std::optional<OrderLogSender>& order_log_tx,
                        std::expected<OrderLogSender, std::string> session) {
  if (!session) {
    debug_log("order logger failed: {}", session.error());
    return;
  }
  if (order_log_tx) say_dropped_rows(*order_log_tx);
  order_log_tx = std::move(*session);
}

void finish_order_log(std::chrono::milliseconds patience) { program_order_log().finish(patience); }

void start_order_logger(std::optional<OrderLogSender>& order_log_tx) {
  const char* home = std::getenv("HOME");
  const std::string path =
      order_log_path(home ? std::optional<std::string_view>(home) : std::nullopt);
  adopt_order_logger(order_log_tx, program_order_log().session(path));
}

}  // namespace quendrix

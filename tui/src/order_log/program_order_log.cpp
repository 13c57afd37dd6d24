/*
 * Keeps one order-logger thread per file for the program's life and hands each connection a
 * session of it, then at exit waits briefly for queued rows and reports any left unwritten.
 * `session` and `finish` share the timed mutex, the current path and the logger's sender, so a new
 * session and the exit check never interleave.
 */
#include "order_log/program_order_log.h"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "debug_log.h"
#include "order_log/order_logger.h"

namespace quendrix {
namespace {

constexpr auto kFinishPoll = std::chrono::milliseconds(5);
// The signal thread must not wait long for a UI thread that is stuck.
constexpr auto kLockWait = std::chrono::milliseconds(100);

// With no hold reported, the rows were still queued when the wait ended, so the program ending is
// the reason given.
std::string why_unwritten(const OrderLogProgress& progress, const std::string& path) {
  switch (progress.hold()) {
    case OrderLogHold::Lock:
      return fmt::format("another program holds {} locked", path);
    case OrderLogHold::Room:
      return fmt::format("no room on the disk for {}", path);
    case OrderLogHold::Off:
      return fmt::format("the log is off: {}", progress.off_reason());
    case OrderLogHold::None:
      break;
  }
  return fmt::format("the program ended before they reached {}", path);
}

}  // namespace

std::expected<OrderLogSender, std::string> ProgramOrderLog::session(const std::string& db_path) {
  std::lock_guard guard(lock_);
  // The running logger is reused only when its receiver is still alive and it writes the same
  // file; otherwise a new thread replaces the kept sender.
  if (logger_ && logger_->receiver_alive() && path_ == db_path) return logger_->new_session();
  auto spawned = spawn_order_logger(db_path, bounds_);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  // The thread is released with `spawned`: nothing waits for it. A logger
  // of another file ends once its last session has.
  path_ = db_path;
  logger_ = std::move(spawned->sender);
  return logger_->new_session();
}

void ProgramOrderLog::finish(std::chrono::milliseconds patience) {
  std::unique_lock guard(lock_, std::defer_lock);
  // A lock not taken within kLockWait, an earlier call, or no logger ever started all return
  // without a line; `finished_` keeps the line to one.
  if (!guard.try_lock_for(kLockWait) || finished_ || !logger_) return;
  finished_ = true;
  const OrderLogProgress& progress = logger_->progress();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // A reported hold or a gone receiver ends the wait early.
  while (progress.unwritten() > 0 && progress.hold() == OrderLogHold::None &&
         logger_->receiver_alive() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kFinishPoll);
  }
  const std::uint64_t unwritten = progress.unwritten();
  if (unwritten == 0) return;
  diagnostic_and_debug_line(fmt::format("[order] order log: {} order {} not written ({})",
                                        unwritten, unwritten == 1 ? "row" : "rows",
                                        why_unwritten(progress, path_)));
}

ProgramOrderLog& program_order_log() {
  static auto* const log = new ProgramOrderLog();
  return *log;
}

}  // namespace quendrix

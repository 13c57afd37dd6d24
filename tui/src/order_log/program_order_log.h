#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "order_log/order_log_queue.h"

namespace quendrix {

// One logger per file for the program's life: each connection writes
// through a session of it, so reconnecting while the file is held adds no
// thread or descriptor, and the rows of one session reach the file before
// those of the next.
class ProgramOrderLog {
 public:
  explicit ProgramOrderLog(OrderLogBounds bounds = {}) : bounds_(bounds) {}
  ProgramOrderLog(const ProgramOrderLog&) = delete;
  ProgramOrderLog& operator=(const ProgramOrderLog&) = delete;

  // A new session of the logger that writes `db_path`, started when none
  // does (or the last one ended), or why no thread could be started.
  std::expected<OrderLogSender, std::string> session(const std::string& db_path);

  // At exit: a logger that is writing gets up to `patience` to write what
  // waits; the rows still unwritten then, if any, are said in one line on
  // standard error and in the debug log, with why. Said once; gives up at
  // once when another thread is starting a session.
  void finish(std::chrono::milliseconds patience);

 private:
  std::timed_mutex lock_;
  std::string path_;
  std::optional<OrderLogSender> logger_;
  OrderLogBounds bounds_;
  bool finished_ = false;
};

// The program's own, never destroyed: threads may outlive main.
ProgramOrderLog& program_order_log();

// How long quitting waits for a logger that is writing.
inline constexpr auto kOrderLogExitPatience = std::chrono::seconds(1);

}  // namespace quendrix

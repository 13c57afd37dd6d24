#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace quendrix {

// What keeps the logger from writing the rows it holds.
enum class OrderLogHold : std::uint8_t {
  None,
  Lock,  // another program holds the file locked
  Room,  // the disk has no room for them
  Off,   // the log could not be set up or reopened, and ended
};

// How far a logger has come with what its queue was handed, shared by the
// logger and every end of its queue: what the program says at exit.
class OrderLogProgress {
 public:
  void queued(std::size_t rows) { unwritten_.fetch_add(rows, std::memory_order_relaxed); }
  // Rows the file has, or that a failing insert gave up.
  void done(std::size_t rows) { unwritten_.fetch_sub(rows, std::memory_order_relaxed); }
  std::uint64_t unwritten() const { return unwritten_.load(std::memory_order_relaxed); }

  void hold(OrderLogHold now) { hold_.store(now, std::memory_order_relaxed); }
  OrderLogHold hold() const { return hold_.load(std::memory_order_relaxed); }

  void off(std::string why) {
    std::lock_guard guard(lock_);
    off_reason_ = std::move(why);
    hold(OrderLogHold::Off);
  }
  std::string off_reason() const {
    std::lock_guard guard(lock_);
    return off_reason_;
  }

 private:
  std::atomic<std::uint64_t> unwritten_{0};
  std::atomic<OrderLogHold> hold_{OrderLogHold::None};
  mutable std::mutex lock_;
  std::string off_reason_;
};

}  // namespace quendrix

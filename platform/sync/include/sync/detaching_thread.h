#pragma once

#include <thread>
#include <utility>

namespace quendrix::sync {

// Owns a std::thread and lets it run on when released, so dropping the handle
// never waits for the thread and never terminates the process.
class DetachingThread {
 public:
  DetachingThread() = default;
  explicit DetachingThread(std::thread thread) : thread_(std::move(thread)) {}
  DetachingThread(const DetachingThread&) = delete;
  DetachingThread& operator=(const DetachingThread&) = delete;
  DetachingThread(DetachingThread&& other) noexcept = default;
  DetachingThread& operator=(DetachingThread&& other) noexcept {
    if (this != &other) {
      release();
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  ~DetachingThread() { release(); }

  bool joinable() const { return thread_.joinable(); }
  std::thread::id id() const { return thread_.get_id(); }

  // Waits for the thread to end (tests); a no-op when there is none.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void release() {
    if (thread_.joinable()) thread_.detach();
  }

  std::thread thread_;
};

}  // namespace quendrix::sync

#pragma once

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "diagnostics.h"

namespace quendrix::dxtrade {

// A value behind its own mutex, reached only through with(). A lock that
// cannot be taken is an internal error: the process stops.
template <class T>
class Guarded {
 public:
  explicit Guarded(T value) : value_(std::move(value)) {}

  template <class F>
  decltype(auto) with(F&& use) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    try {
      lock.lock();
    } catch (const std::system_error& error) {
      diagnostic("[auth] internal error: session lock failed: {}", error.what());
      std::abort();
    }
    return std::forward<F>(use)(value_);
  }

  T copy() {
    return with([](const T& value) { return value; });
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace quendrix::dxtrade

#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "process_health.h"

namespace quendrix::testing {

// A bound on work a test waits for (reading a flood, parsing a huge frame),
// counted in the CPU time this whole process spends from construction: busy
// cores stretch the clock several times over, but not the work. A hang that
// spends no CPU still ends the wait, on the clock at kHangFactor times the
// CPU bound.
class WorkBound {
 public:
  static constexpr int kHangFactor = 4;

  explicit WorkBound(std::chrono::milliseconds cpu)
      : cpu_bound_(cpu), cpu_start_(cpu_time_used()), wall_start_(Clock::now()) {}

  // True once the work has used its CPU time, or the clock its hang bound.
  bool spent() const { return cpu_used() > cpu_bound_ || wall_used() > kHangFactor * cpu_bound_; }

  // Polls until `holds` is true; false when the bound was spent first.
  bool waits_until(const std::function<bool()>& holds) const {
    while (!holds()) {
      if (spent()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::chrono::milliseconds cpu_used() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(cpu_time_used() - cpu_start_);
  }
  std::chrono::milliseconds wall_used() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - wall_start_);
  }
  // What the work took, against the bound, for a test's figures and failures.
  std::string figures() const {
    // Without fmt: not every suite that waits on work links it.
    return std::to_string(cpu_used().count()) + " ms of CPU (bound " +
           std::to_string(cpu_bound_.count()) + " ms), " + std::to_string(wall_used().count()) +
           " ms on the clock (hang bound " + std::to_string((kHangFactor * cpu_bound_).count()) +
           " ms)";
  }

 private:
  using Clock = std::chrono::steady_clock;

  std::chrono::milliseconds cpu_bound_;
  std::chrono::microseconds cpu_start_;
  Clock::time_point wall_start_;
};

}  // namespace quendrix::testing

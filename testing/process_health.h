#pragma once

#include <malloc.h>
#include <stddef.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not installed with g++).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace quendrix::testing {

// What a fault or many sessions could leave behind in this process: threads,
// open descriptors, resident memory.
struct ProcessFigures {
  std::size_t threads = 0;
  std::size_t descriptors = 0;
  std::size_t resident_bytes = 0;
};

inline std::size_t entries_in(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

inline ProcessFigures process_figures() {
  ProcessFigures figures;
  figures.threads = entries_in("/proc/self/task");
  // The iterator's own descriptor is counted too, the same in every call.
  figures.descriptors = entries_in("/proc/self/fd");
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  if (statm >> pages >> resident) {
    figures.resident_bytes = resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  }
  return figures;
}

// Heap bytes allocated and not yet freed. Resident memory says little under
// AddressSanitizer, whose quarantine keeps freed memory mapped.
inline std::size_t heap_bytes_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The most heap in use above the level at construction, sampled every
// millisecond or so on a thread of its own while the object lives.
class HeapPeak {
 public:
  HeapPeak() : base_(heap_bytes_in_use()), sampler_([this] { sample(); }) {}
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;
  ~HeapPeak() {
    done_ = true;
    sampler_.join();
  }
  std::size_t growth() const { return most_.load() - std::min(most_.load(), base_); }

 private:
  void sample() {
    while (!done_) {
      const std::size_t now = heap_bytes_in_use();
      if (now > most_) most_ = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::size_t base_;
  std::atomic<std::size_t> most_{0};
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

// CPU time (user and system) this process has used so far.
inline std::chrono::microseconds cpu_time_used() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return std::chrono::duration_cast<std::chrono::microseconds>(micros(usage.ru_utime) +
                                                               micros(usage.ru_stime));
}

// CPU time the process uses while the calling thread sleeps for `window`: a
// thread left spinning shows up as a large share of the window.
inline std::chrono::microseconds cpu_used_over(std::chrono::milliseconds window) {
  const auto before = cpu_time_used();
  std::this_thread::sleep_for(window);
  return cpu_time_used() - before;
}

// Polls until `holds` is true, for at most `limit`; threads that were told to
// end take a moment to be gone.
inline bool settles_within(std::chrono::milliseconds limit, const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// What a run of connect/disconnect cycles left behind, taken once the
// process has had `limit` to let go of its threads and descriptors.
struct CycleFigures {
  int cycles = 0;
  bool settled = false;
  ProcessFigures before;
  ProcessFigures after;
  std::size_t heap_before = 0;
  std::size_t heap_after = 0;

  long long heap_growth() const {
    return static_cast<long long>(heap_after) - static_cast<long long>(heap_before);
  }
  std::string text() const {
    return fmt::format(
        "{} cycles: threads {} -> {}, descriptors {} -> {}, heap in use {} -> {} bytes ({:+}), "
        "resident {} -> {} KiB",
        cycles, before.threads, after.threads, before.descriptors, after.descriptors, heap_before,
        heap_after, heap_growth(), before.resident_bytes / 1024, after.resident_bytes / 1024);
  }
};

inline CycleFigures figures_after_cycles(int cycles, const ProcessFigures& before,
                                         std::size_t heap_before, std::chrono::milliseconds limit) {
  CycleFigures figures;
  figures.cycles = cycles;
  figures.before = before;
  figures.heap_before = heap_before;
  figures.settled = settles_within(limit, [&] {
    const auto now = process_figures();
    return now.threads <= before.threads && now.descriptors <= before.descriptors;
  });
  figures.after = process_figures();
  figures.heap_after = heap_bytes_in_use();
  return figures;
}

}  // namespace quendrix::testing

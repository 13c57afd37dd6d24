#include "startup/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

namespace quendrix {
namespace {

// Touched by the signal thread, which outlives main: plain atomics.
std::atomic<int> received{0};
std::atomic<bool> screen_up{false};
sigset_t taken;

[[noreturn]] void die_by(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  // Sent to this thread, which no longer blocks it.
  ::raise(signal);
  ::_exit(128 + signal);
}

void wait_for_signals(std::chrono::milliseconds grace) {
  for (;;) {
    int signal = 0;
    if (sigwait(&taken, &signal) != 0) continue;
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (!screen_up.load()) die_by(signal);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(grace);
    const timespec wait{static_cast<std::time_t>(seconds.count()),
                        static_cast<long>((grace - seconds).count() * 1'000'000)};
    const int again = sigtimedwait(&taken, nullptr, &wait);
    die_by(again > 0 ? again : signal);
  }
}

}  // namespace

void take_stop_signals(std::chrono::milliseconds grace) {
  sigemptyset(&taken);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&taken, signal);
  }
  if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0) return;
  try {
    std::thread([grace] { wait_for_signals(grace); }).detach();
  } catch (...) {
    // Without the thread the signals act as they always do.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
  }
}

int stop_signal() { return received.load(); }

void set_screen_up(bool up) { screen_up.store(up); }

void end_by_stop_signal() {
  if (const int signal = received.load(); signal != 0) die_by(signal);
}

}  // namespace quendrix

#include "startup/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <thread>

namespace quendrix {
namespace {

// Touched by the signal thread, which outlives main: atomics and objects
// that are never destroyed.
std::atomic<int> received{0};
std::atomic<bool> screen_up{false};
sigset_t taken;

std::timed_mutex& hooks_lock() {
  static auto* const lock = new std::timed_mutex();
  return *lock;
}

ScreenHooks& hooks() {
  static auto* const set = new ScreenHooks();
  return *set;
}

// How long the signal thread waits for the UI thread to finish giving the
// screen back before it goes on without it.
constexpr auto kGiveBackWait = std::chrono::seconds(2);
// The longest the signal thread spends giving the screen back itself: the
// hand-over bounds its own waits (a draw under way, the leave sequence), so
// this cuts only the held lines short on a terminal that takes no output.
constexpr auto kLastWordsBound = std::chrono::seconds(2);

void with_hook(std::function<void()> ScreenHooks::*hook) {
  std::unique_lock guard(hooks_lock(), std::defer_lock);
  if (!guard.try_lock_for(kGiveBackWait)) return;
  if (const auto& run = hooks().*hook) run();
}

void unblock(int signal) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

[[noreturn]] void die_by(int signal) {
  std::signal(signal, SIG_DFL);
  unblock(signal);
  // Sent to this thread, which no longer blocks it.
  ::raise(signal);
  ::_exit(128 + signal);
}

// The UI thread did not give the screen back in time: this thread does.
// A terminal that takes no more output must not keep the process alive, so
// a watch ends it after a bound whatever the give-back is doing.
[[noreturn]] void last_words(int signal) {
  try {
    std::thread([signal] {
      std::this_thread::sleep_for(kLastWordsBound);
      die_by(signal);
    }).detach();
  } catch (...) {
    // Without the watch the give-back is bounded by the terminal alone.
  }
  with_hook(&ScreenHooks::give_back);
  die_by(signal);
}

// Stops the whole process as SIGTSTP's own action does (the shell sees it
// stopped by SIGTSTP), with the terminal given back; returns once continued.
void stop_process() {
  with_hook(&ScreenHooks::step_aside);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  struct sigaction before {};
  sigaction(SIGTSTP, &plain, &before);
  unblock(SIGTSTP);
  ::raise(SIGTSTP);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &one, nullptr);
  sigaction(SIGTSTP, &before, nullptr);
}

// The next taken signal, or 0 once `deadline` passed.
int next_signal(std::optional<std::chrono::steady_clock::time_point> deadline) {
  using namespace std::chrono;
  for (;;) {
    if (!deadline) {
      int signal = 0;
      if (sigwait(&taken, &signal) == 0) return signal;
      continue;
    }
    const auto left = std::max(*deadline - steady_clock::now(), steady_clock::duration::zero());
    const auto whole = duration_cast<seconds>(left);
    const timespec wait{static_cast<std::time_t>(whole.count()),
                        static_cast<long>(duration_cast<nanoseconds>(left - whole).count())};
    const int signal = sigtimedwait(&taken, nullptr, &wait);
    if (signal > 0) return signal;
    if (errno == EAGAIN) return 0;
  }
}

void wait_for_signals(std::chrono::milliseconds grace) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    const int signal = next_signal(deadline);
    if (signal == 0) last_words(received.load());
    if (signal == SIGTSTP) {
      stop_process();
      continue;
    }
    if (signal == SIGCONT) {
      with_hook(&ScreenHooks::take_back);
      continue;
    }
    int none = 0;
    if (!received.compare_exchange_strong(none, signal)) last_words(signal);
    if (!screen_up.load()) die_by(signal);
    with_hook(&ScreenHooks::wake);
    deadline = std::chrono::steady_clock::now() + grace;
  }
}

bool ignored_at_start(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void take_stop_signals(std::chrono::milliseconds grace) {
  sigemptyset(&taken);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) {
    if (!ignored_at_start(signal)) sigaddset(&taken, signal);
  }
  // Continuing happens whatever the mask; only the notice is taken.
  sigaddset(&taken, SIGCONT);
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

void set_screen_hooks(ScreenHooks set) {
  std::lock_guard guard(hooks_lock());
  hooks() = std::move(set);
}

std::unique_lock<std::timed_mutex> end_screen_hooks() {
  std::unique_lock guard(hooks_lock());
  hooks() = ScreenHooks{};
  return guard;
}

void end_by_stop_signal() {
  if (const int signal = received.load(); signal != 0) die_by(signal);
}

}  // namespace quendrix

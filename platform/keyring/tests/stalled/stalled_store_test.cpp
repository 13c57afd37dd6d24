// A Secret Service that takes no calls (its daemon stopped): every call ends
// within the store's bound with a text that says so, also one that waited
// for another, and the store serves again once the daemon goes on. Runs in a
// private keyring of its own, whose daemon it stops.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "keyring/libsecret_store.h"
#include "keyring_session.h"

namespace quendrix::keyring {
namespace {

using namespace std::chrono_literals;
using quendrix::testing::in_private_keyring;
using quendrix::testing::run_command;

// The process that owns the Secret Service's name on this session bus.
pid_t secret_service_pid() {
  const std::string out = run_command(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets");
  // "(uint32 1234,)"
  const std::string tag = "uint32 ";
  const auto at = out.find(tag);
  if (at == std::string::npos) return 0;
  return static_cast<pid_t>(std::strtol(out.c_str() + at + tag.size(), nullptr, 10));
}

// Stops the daemon for the scope; it goes on however the test ends.
class StoppedDaemon {
 public:
  explicit StoppedDaemon(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~StoppedDaemon() { resume(); }
  void resume() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

TEST(StalledStore, EveryCallEndsWithinTheBoundAndSaysTheStoreDidNotAnswer) {
  if (!in_private_keyring()) GTEST_SKIP() << "needs scripts/with-keyring";
  ::unsetenv("DISPLAY");
  LibsecretStore store(1000ms);
  ASSERT_TRUE(store.set("quendrix-stalled", "password", "s3cret"));
  const pid_t daemon = secret_service_pid();
  ASSERT_GT(daemon, 0);

  StoppedDaemon stopped(daemon);
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto call) {
    return std::async(std::launch::async, [call] {
      const auto started = Clock::now();
      auto error = call();
      return std::pair{error, Clock::now() - started};
    });
  };
  // Three at once: the later ones wait for the first one's lock.
  std::vector<std::future<std::pair<std::optional<StoreError>, Clock::duration>>> calls;
  calls.push_back(timed([&]() -> std::optional<StoreError> {
    auto got = store.get("quendrix-stalled", "password");
    return got ? std::nullopt : std::optional(got.error());
  }));
  calls.push_back(timed([&]() -> std::optional<StoreError> {
    auto set = store.set("quendrix-stalled", "password", "other");
    return set ? std::nullopt : std::optional(set.error());
  }));
  calls.push_back(timed([&]() -> std::optional<StoreError> {
    auto removed = store.remove("quendrix-stalled", "password");
    return removed ? std::nullopt : std::optional(removed.error());
  }));
  for (auto& call : calls) {
    const auto [error, took] = call.get();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, StoreErrorKind::NoAnswer);
    EXPECT_EQ(error->text(),
              "Couldn't access platform secure storage: the credential store did not answer "
              "within 1 s");
    // D-Bus alone would wait 25 s.
    EXPECT_LT(took, 12s);
  }

  stopped.resume();
  EXPECT_EQ(store.get("quendrix-stalled", "password").value_or("<failed>"), "s3cret");
}

}  // namespace
}  // namespace quendrix::keyring

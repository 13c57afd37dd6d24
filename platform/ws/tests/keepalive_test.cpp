// A link that stays open but carries nothing: a ping after the quiet spell,
// and the read ends when nothing at all comes back; a peer that answers, or
// keeps sending, stays connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fake_dxtrade/fake_platform.h"
#include "ws/ws_connection.h"

namespace quendrix::ws {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::FakePlatform;
using testing::FakePlatformOptions;
using testing::PushStep;

// The answer wait leaves a loaded machine time to answer a ping.
constexpr Keepalive kShortKeepalive{.quiet = 200ms, .answer_wait = 1s};
// Several quiet spells and answer waits: long enough for a wrong verdict.
constexpr auto kWatched = 3500ms;
// Far above the 1.2 s a dead link takes, for a loaded machine.
constexpr auto kDeadWithin = 8s;

struct Watched {
  std::vector<MessageKind> kinds;  // TimedOut reads left out
  Message last;
  Clock::duration after_last_text{};
};

// Reads until an error or `limit`, noting every message but time-outs.
Watched watch(Connection& connection, Clock::duration limit) {
  Watched seen;
  const auto started = Clock::now();
  auto last_text = started;
  while (Clock::now() - started < limit) {
    Message message = connection.read();
    if (message.kind == MessageKind::Text) last_text = Clock::now();
    if (message.kind != MessageKind::TimedOut) seen.kinds.push_back(message.kind);
    const bool ended = message.kind == MessageKind::Error;
    seen.last = std::move(message);
    if (ended) break;
  }
  seen.after_last_text = Clock::now() - last_text;
  return seen;
}

std::size_t count(const std::vector<MessageKind>& kinds, MessageKind kind) {
  return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

std::vector<PushStep> texts_every(std::chrono::milliseconds every, int count) {
  std::vector<PushStep> steps;
  for (int i = 0; i < count; ++i) steps.push_back(PushStep::text("tick").after(every));
  return steps;
}

TEST(WsKeepalive, ALinkThatAnswersNothingEndsAndOneThatAnswersOrSendsStaysUp) {
  const struct {
    const char* name;
    bool tls;
    bool deaf;
    std::vector<PushStep> script;
    bool ends;
  } cases[] = {
      {"deaf and silent", false, true, {PushStep::text("hello")}, true},
      {"deaf and silent over TLS", true, true, {PushStep::text("hello")}, true},
      {"silent but answering pings", false, false, {PushStep::text("hello")}, false},
      {"deaf but sending", false, true, texts_every(100ms, 40), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform(FakePlatformOptions{.tls = c.tls});
    platform.set_push_deaf(c.deaf);
    platform.set_push_script(c.script);
    std::string url = platform.base_url();
    url.replace(0, url.find("://"), c.tls ? "wss" : "ws");
    ConnectOptions options;
    options.root_certificates = platform.ca_pem();
    options.read_timeout = 50ms;
    options.max_read_wait = 50ms;
    options.close_timeout = 200ms;
    options.keepalive = kShortKeepalive;
    auto connection = Connection::connect({url + testing::kPushPath, {}}, options);
    ASSERT_TRUE(connection.has_value()) << connection.error();

    const Watched seen = watch(*connection, c.ends ? kDeadWithin : kWatched);
    if (c.ends) {
      ASSERT_EQ(seen.last.kind, MessageKind::Error) << "still open after " << kDeadWithin.count();
      EXPECT_EQ(seen.last.io_error, IoErrorKind::PeerSilent) << seen.last.data;
      EXPECT_GE(seen.after_last_text, kShortKeepalive.quiet + kShortKeepalive.answer_wait);
      EXPECT_EQ(connection->read().io_error, IoErrorKind::NotConnected);
    } else {
      EXPECT_NE(seen.last.kind, MessageKind::Error) << seen.last.data;
    }
    if (!c.deaf) {
      EXPECT_GE(count(seen.kinds, MessageKind::Pong), 2u) << "no ping was answered";
    }
  }
}

// The quiet spell runs from the last byte, across reads and whatever their
// time-out: one long read is pinged within it just the same.
TEST(WsKeepalive, SetOnAnOpenConnectionItPingsWithinOneLongRead) {
  FakePlatform platform;
  platform.set_push_script({PushStep::text("hello")});
  ConnectOptions options;
  options.read_timeout = 10s;
  options.max_read_wait = 10s;
  auto connection =
      Connection::connect({"ws" + platform.base_url().substr(4) + testing::kPushPath, {}}, options);
  ASSERT_TRUE(connection.has_value()) << connection.error();
  ASSERT_EQ(connection->read().kind, MessageKind::Text);
  connection->set_keepalive(kShortKeepalive);
  const auto started = Clock::now();
  EXPECT_EQ(connection->read().kind, MessageKind::Pong);
  EXPECT_LT(Clock::now() - started, kDeadWithin);
}

}  // namespace
}  // namespace quendrix::ws

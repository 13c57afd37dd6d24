// What a dxTrade platform can do wrong, end to end over real sockets against
// the fake platform: each fault ends with its text, what had arrived is kept,
// and nothing of the session is left running, spinning or held open.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <variant>

#include "fake_dxtrade/test_certificates.h"
#include "process_health.h"
#include "session_fixture.h"
#include "session_leftovers.h"

namespace quendrix::dxtrade::testing {
namespace {

using namespace std::chrono_literals;
using ::quendrix::testing::expect_cycles_leave_nothing;
using ::quendrix::testing::LeftoverBounds;
using ::quendrix::testing::process_figures;
using ::quendrix::testing::ProcessFigures;
using ::quendrix::testing::PushStep;
using ::quendrix::testing::settles_within;
using E = StateEvent;

constexpr auto kWait = 10s;
// A fifth of a core over the quiet window.
constexpr LeftoverBounds kLeftovers{kWait, 500ms, 100ms};

void expect_nothing_left(const ProcessFigures& before, const std::string& name) {
  ::quendrix::testing::expect_session_left_nothing(before, name, kLeftovers);
}

// Everything the stream sends until its channel closes.
std::vector<StateEvent> drain(EventReceiver& events) {
  std::vector<StateEvent> received;
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto next = events.recv_for(100ms);
    if (std::holds_alternative<sync::Disconnected>(next)) return received;
    if (auto* event = std::get_if<StateEvent>(&next)) received.push_back(std::move(*event));
  }
  ADD_FAILURE() << "the event channel did not close";
  return received;
}

bool is_tick(const StateEvent& event) { return std::holds_alternative<E::Tick>(event.payload); }

TEST(ConnectFaults, EachRefusedConnectEndsWithItsTextAndLeavesNothing) {
  const auto login_answers_500 = [](Connecting& c) {
    c.dx.platform.route("POST", "/api/auth/login", [](const RecordedRequest&) {
      return FakeResponse::text(500, "Internal trouble");
    });
  };
  // The page announces its length, sends a little and then nothing more.
  const auto page_never_finishes = [](Connecting& c) {
    c.dx.platform.route("GET", "/", [](const RecordedRequest&) {
      FakeResponse page = FakeResponse::text(200, std::string(4096, 'x'));
      page.cut_body_after = 100;
      page.hold_open = true;
      return page;
    });
  };
  const auto page_never_starts = [](Connecting& c) {
    c.dx.platform.route("GET", "/", [](const RecordedRequest&) {
      FakeResponse page = FakeResponse::text(200, "<html></html>");
      page.delay = 1h;
      return page;
    });
  };
  const auto unknown_ca = [](Connecting& c) {
    c.settings.root_certificates =
        ::quendrix::testing::make_test_certificates({"127.0.0.1"}).ca_pem;
  };
  const struct {
    const char* name;
    FakePlatformOptions platform;
    std::function<void(Connecting&)> set_up;
    CoreErrorKind kind;
    // Empty: the refusal text is the HTTP client's own, checked non-empty.
    std::string text;
    std::vector<std::string> road;
  } cases[] = {
      {"login answered 500",
       {},
       login_answers_500,
       CoreErrorKind::Http,
       "HTTP 500: Internal trouble (from {}/api/auth/login)",
       {"GET /", "POST /api/auth/login"}},
      {"landing page never finishes", {}, page_never_finishes, CoreErrorKind::Io, "", {"GET /"}},
      {"landing page never answers", {}, page_never_starts, CoreErrorKind::Http, "", {"GET /"}},
      {"TLS with a wrong host name",
       {.tls = true, .certificate_names = {"quote.test"}},
       [](Connecting&) {},
       CoreErrorKind::Http,
       "",
       {}},
      {"TLS with an unknown CA", {.tls = true}, unknown_ca, CoreErrorKind::Http, "", {}},
  };
  for (const auto& t : cases) {
    const ProcessFigures before = process_figures();
    {
      Connecting c(t.platform, {});
      // Bounds every transfer, answered ones too: long enough for a loaded
      // machine, short enough for the two stalls.
      c.settings.answer_timeout = 2s;
      t.set_up(c);
      auto connected = c.connect();
      ASSERT_FALSE(connected) << t.name;
      EXPECT_EQ(connected.error().kind(), t.kind) << t.name << ": " << connected.error().text();
      if (t.text.empty()) {
        EXPECT_FALSE(connected.error().text().empty()) << t.name;
      } else {
        EXPECT_EQ(connected.error().text(),
                  fmt::format(fmt::runtime(t.text), c.dx.platform.base_url()))
            << t.name;
      }
      EXPECT_EQ(c.road(), t.road) << t.name << ": " << connected.error().text();
    }
    expect_nothing_left(before, t.name);
  }
}

// A login answer that lies, stalls, loops or cannot be read: each ends the
// connect with its text within a bound, holds little memory and leaves
// nothing running.
TEST(ConnectFaults, HostileLoginAnswersEndInTheirTextWithinABound) {
  const std::string good = R"({"loginInfoTO":{"successful":true}})";
  const auto endless = [] {
    FakeResponse answer = FakeResponse::json(200, std::string(64 * 1024, ' '));
    answer.endless_chunks = true;
    return answer;
  };
  const auto byte_a_second = [&] {
    FakeResponse answer = FakeResponse::json(200, good);
    answer.byte_pause = 1s;
    return answer;
  };
  const auto announcing = [&](std::size_t length, bool then_closed) {
    FakeResponse answer = FakeResponse::json(200, good);
    answer.announced_length = length;
    if (then_closed) answer.cut_body_after = good.size();
    if (!then_closed && length > good.size()) answer.hold_open = true;
    return answer;
  };
  const struct {
    const char* name;
    std::function<FakeResponse()> answer;
    CoreErrorKind kind;
    std::string text;  // "{}" stands for the base address
    bool prefix = false;
    // Long enough for the endless body to reach the cap on a loaded machine
    // (6 MB in 2.3 s on two busy cores); short for the cases it ends.
    std::chrono::milliseconds answer_timeout = 2s;
  } cases[] = {
      {"endless chunked body", endless, CoreErrorKind::Io,
       "Failed to read JSON: response body larger than 10485760 bytes", false, 3 * kWait},
      {"one byte a second", byte_a_second, CoreErrorKind::Http, "Operation timed out after ", true},
      {"redirect loop", [] { return FakeResponse::redirect(307, "/api/auth/login"); },
       CoreErrorKind::Http, "too many redirects (more than 5)"},
      {"redirect to another scheme",
       [] { return FakeResponse::redirect(302, "ftp://127.0.0.1/api/auth/login"); },
       CoreErrorKind::Http,
       "redirect to an unusable address: unsupported scheme in "
       "ftp://127.0.0.1/api/auth/login"},
      {"longer length, then closed", [&] { return announcing(good.size() + 1000, true); },
       CoreErrorKind::Io, "Failed to read JSON: transfer closed with 1000 bytes remaining to read"},
      {"longer length, then silent", [&] { return announcing(good.size() + 1000, false); },
       CoreErrorKind::Io, "Operation timed out after ", true},
      {"shorter length", [&] { return announcing(16, false); }, CoreErrorKind::Io,
       "Failed to read JSON: unexpected end of input at line 1 column 16"},
      {"NUL in a string",
       [] {
         return FakeResponse::json(
             200, std::string(R"({"loginInfoTO":{"successful":true,"note":"a)") + '\0' + R"(b"}})");
       },
       CoreErrorKind::Io, "Failed to read JSON: control character in string at line 1 column 44"},
      {"invalid UTF-8",
       [] {
         return FakeResponse::json(200, R"({"loginInfoTO":{"successful":true,"note":"a)"
                                        "\xC3\x28"
                                        R"(b"}})");
       },
       CoreErrorKind::Io, "Failed to read JSON: invalid UTF-8 in string at line 1 column 44"},
      {"nested 100,000 deep", [] { return FakeResponse::json(200, std::string(100'000, '[')); },
       CoreErrorKind::Io,
       "Failed to read JSON: nesting deeper than 128 levels at line 1 column 129"},
  };
  for (const auto& t : cases) {
    const ProcessFigures before = process_figures();
    {
      Connecting c(false);
      c.settings.answer_timeout = t.answer_timeout;
      c.dx.platform.route("POST", "/api/auth/login",
                          [answer = t.answer()](const RecordedRequest&) { return answer; });
      const auto started = std::chrono::steady_clock::now();
      std::size_t heap_peak = 0;
      ConnectResult connected = std::unexpected(CoreError::io("not tried"));
      {
        const ::quendrix::testing::HeapPeak peak;
        connected = c.connect();
        heap_peak = peak.growth();
      }
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started);
      ASSERT_FALSE(connected) << t.name;
      const std::string shown = connected.error().text();
      const std::string figures = fmt::format("{}: {} ms, heap peak +{} KiB: {}", t.name,
                                              took.count(), heap_peak / 1024, shown);
      RecordProperty(t.name, figures);
      std::printf("%s\n", figures.c_str());
      EXPECT_EQ(connected.error().kind(), t.kind) << figures;
      const std::string expected = fmt::format(fmt::runtime(t.text), c.dx.platform.base_url());
      if (t.prefix) {
        EXPECT_TRUE(shown.starts_with(expected)) << figures;
      } else {
        EXPECT_EQ(shown, expected) << figures;
      }
      // The 2 s time-outs take some 2.2 s with four busy loops on two cores,
      // the endless body 3 s; a connect without them would take 35 s or
      // forever.
      EXPECT_LT(took, t.answer_timeout + kWait) << figures;
      EXPECT_LT(heap_peak, 64u * 1024 * 1024) << figures;
    }
    expect_nothing_left(before, t.name);
  }
}

// A login answer that sets one cookie of 65,600 bytes, or 2,000 small ones
// (ten times what is kept of a host, three times the handshake's room): the
// connect goes on, the oversized cookie is dropped and the push channel's
// handshake carries only the newest few kilobytes.
TEST(ConnectFaults, ACookieFloodOnTheLoginLeavesTheHandshakeSmall) {
  const struct {
    const char* name;
    int small_cookies;
    bool big_cookie;
  } cases[] = {{"one cookie of 65,600 bytes", 0, true}, {"2,000 cookies", 2'000, false}};
  for (const auto& t : cases) {
    const ProcessFigures before = process_figures();
    {
      Connecting c(false);
      c.dx.platform.route("POST", "/api/auth/login", [&t](const RecordedRequest&) {
        FakeResponse answer = FakeResponse::json(200, R"({"loginInfoTO":{"successful":true}})");
        if (t.big_cookie) answer.with_cookie("big=" + std::string(65'600, 'b'));
        for (int i = 0; i < t.small_cookies; ++i)
          answer.with_cookie("c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/");
        answer.with_cookie(std::string("JSESSIONID=") + kSessionCookie + "; Path=/");
        return answer;
      });
      const auto started = std::chrono::steady_clock::now();
      auto connected = c.connect();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - started);
      std::printf("%s: connected in %lld ms\n", t.name, static_cast<long long>(took.count()));
      ASSERT_TRUE(connected) << t.name << ": " << connected.error().display();
      // Some 4.5 s for the small cookies with four busy loops on two cores,
      // 3 s for a plain connect.
      EXPECT_LT(took, 3 * kWait) << t.name;
      std::optional<std::string> handshake_cookies;
      for (const RecordedRequest& request : c.dx.platform.requests())
        if (request.upgrade) handshake_cookies = request.header("Cookie");
      ASSERT_TRUE(handshake_cookies) << t.name;
      EXPECT_LT(handshake_cookies->size(), 8u * 1024) << t.name;
      EXPECT_NE(handshake_cookies->find(std::string("JSESSIONID=") + kSessionCookie),
                std::string::npos)
          << t.name;
      EXPECT_EQ(handshake_cookies->find("big="), std::string::npos) << t.name;
      if (t.small_cookies > 0) {
        const std::string newest = fmt::format("c{0}=v{0}", t.small_cookies - 1);
        EXPECT_NE(handshake_cookies->find(newest), std::string::npos) << t.name;
      }
    }
    expect_nothing_left(before, t.name);
  }
}

// A login sent on to another host: the second server must see no password,
// no cookie of the first and no token. (Cookies are shared between ports of
// one host, as browsers do, so the other server is reached as localhost.)
TEST(ConnectFaults, LoginRedirectedToAnotherOriginTakesNoSecretAlong) {
  for (const int status : {302, 307, 308}) {
    FakePlatform elsewhere;
    elsewhere.route("POST", "/api/auth/login", [](const RecordedRequest&) {
      return FakeResponse::json(200, R"({"loginInfoTO":{"successful":true}})");
    });
    elsewhere.route("GET", "/api/auth/login", [](const RecordedRequest&) {
      return FakeResponse::json(200, R"({"loginInfoTO":{"successful":true}})");
    });
    Connecting c(false);
    const std::string target = fmt::format("http://localhost:{}/api/auth/login", elsewhere.port());
    c.dx.platform.route("POST", "/api/auth/login", [status, target](const RecordedRequest&) {
      return FakeResponse::redirect(status, target);
    });
    (void)c.connect();
    const std::vector<RecordedRequest> arrived = elsewhere.requests();
    ASSERT_FALSE(arrived.empty()) << status << ": the redirect was not followed";
    for (const RecordedRequest& request : arrived) {
      std::string wire = request.method + " " + request.target + "\n" + request.body;
      for (const auto& header : request.headers) wire += "\n" + header.name + ": " + header.value;
      for (const char* secret : {"s3cret-pw", "landing-5e55i0n", "f1d0-visitor", kCsrf})
        EXPECT_EQ(wire.find(secret), std::string::npos) << status << " carried " << secret << ":\n"
                                                        << wire;
      EXPECT_FALSE(request.header("Cookie")) << status;
    }
  }
}

// The snapshot broken off after the metrics: the connect keeps what had
// arrived, and the stream started on the dead channel ends at once.
TEST(ConnectFaults, PushChannelClosedMidSnapshotKeepsWhatArrived) {
  const DxTradeFakeSetup setup;
  const std::vector<std::string> frames = ::quendrix::testing::snapshot_frames(setup, "PAPER-1");
  const struct {
    const char* name;
    PushStep fault;
  } cases[] = {
      {"close frame", PushStep::close()},
      {"dropped socket", PushStep::drop()},
      {"reset socket", PushStep::reset()},
      {"message cut short", PushStep::cut_message(frames[3], 20)},
  };
  for (const auto& t : cases) {
    const ProcessFigures before = process_figures();
    {
      Connecting c(false, setup);
      c.dx.platform.set_push_script({PushStep::text(frames[0]), PushStep::text(frames[1]),
                                     PushStep::text(frames[2]), t.fault});
      auto connected = c.connect();
      ASSERT_TRUE(connected) << t.name << ": " << connected.error().display();
      EXPECT_EQ(connected->state.accounts.size(), 2u) << t.name;
      ASSERT_TRUE(connected->state.metrics) << t.name;
      EXPECT_EQ(connected->state.metrics->equity, std::optional<double>(100250.5)) << t.name;
      EXPECT_TRUE(connected->state.positions.empty()) << t.name;
      EXPECT_EQ(session_of(*connected).tracking_id(), kTrackingId) << t.name;
      auto stream = std::move(connected->stream_starter)();
      ASSERT_TRUE(stream) << t.name;
      EXPECT_TRUE(drain(stream->events).empty()) << t.name;
    }
    expect_nothing_left(before, t.name);
  }
}

// Silence on the push channel: a Tick per read time-out and no spinning in
// between; the dropped receiver ends the reader at its next Tick, which
// closes the channel with a close frame.
TEST(ConnectFaults, SilentPushChannelTicksWithoutSpinning) {
  const ProcessFigures before = process_figures();
  {
    Connecting c(false);
    c.settings.stream_read_timeout = 50ms;
    auto connected = c.connect();
    ASSERT_TRUE(connected) << connected.error().display();
    const auto started = std::chrono::steady_clock::now();
    auto stream = std::move(connected->stream_starter)();
    ASSERT_TRUE(stream);
    // A quiet window within the settle time: on a loaded machine the start's
    // own work may still be running, while a spinning reader never leaves one.
    EXPECT_TRUE(settles_within(kLeftovers.settle, [] {
      return ::quendrix::testing::cpu_used_over(kLeftovers.quiet_window) <
             kLeftovers.most_cpu_while_quiet;
    }));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The account switch's pushes came first; then only Ticks.
    int ticks = 0;
    for (;;) {
      auto next = stream->events.try_recv();
      auto* event = std::get_if<StateEvent>(&next);
      if (!event) break;
      if (is_tick(*event)) ++ticks;
    }
    // One per time-out of 50 ms; a loaded machine manages fewer, a reader
    // that ticks without waiting far more.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 4 * (waited / 50ms) + 4) << "in " << (waited / 1ms) << " ms";
    { EventReceiver dropped = std::move(stream->events); }
    EXPECT_TRUE(c.dx.platform.wait_for_push_closes(1, kWait));
    EXPECT_EQ(c.dx.platform.push_closes_received().front(), std::nullopt);
  }
  expect_nothing_left(before, "silent channel");
}

// The platform goes away while pushing: every event before the fault is
// delivered, then the channel closes.
TEST(ConnectFaults, ResetWhileStreamingDeliversWhatCameAndEndsTheStream) {
  for (const PushStep& fault : {PushStep::reset(), PushStep::drop()}) {
    const ProcessFigures before = process_figures();
    {
      Connecting c(false);
      c.settings.stream_read_timeout = 5s;
      auto connected = c.connect();
      ASSERT_TRUE(connected) << connected.error().display();
      auto stream = std::move(connected->stream_starter)();
      ASSERT_TRUE(stream);
      const std::string quote = ::quendrix::testing::push_frame(
          R"({"type":"QUOTE","body":[{"symbol":"AAPL","bid":150.1,"ask":150.3}]})");
      c.dx.platform.push(PushStep::text(quote).after(50ms));
      PushStep end = fault;
      c.dx.platform.push(end.after(50ms));
      // The account switch's pushes, then the quote, then the end.
      const std::vector<StateEvent> events = drain(stream->events);
      ASSERT_FALSE(events.empty());
      const auto* price = std::get_if<E::PriceUpdate>(&events.back().payload);
      ASSERT_TRUE(price);
      EXPECT_EQ(price->quote.symbol, "AAPL");
    }
    expect_nothing_left(before, "reset while streaming");
  }
}

// Sessions one after another on one fake platform: nothing grows.
TEST(ConnectFaults, FiftyConnectDisconnectCyclesLeaveNothingBehind) {
  Connecting c(false);
  c.settings.stream_read_timeout = 20ms;
  const auto cycle = [&] {
    auto connected = c.connect();
    if (!connected) return false;
    auto stream = std::move(connected->stream_starter)();
    if (!stream) return false;
    const bool ticked = std::holds_alternative<StateEvent>(stream->events.recv_for(kWait));
    // The terminal's disconnect: the broker and the receiving end go.
    connected->broker.reset();
    { EventReceiver dropped = std::move(stream->events); }
    c.dx.platform.clear_requests();
    return ticked;
  };
  // Counted before any session: on a loaded machine more than the reader of
  // the first one may still be ending after it, and a baseline taken then
  // let the last cycle's threads, and what they hold, count as idle.
  const std::size_t idle_threads = process_figures().threads;
  ASSERT_TRUE(cycle());  // first-use allocations of the libraries
  ASSERT_TRUE(settles_within(kWait, [&] { return process_figures().threads <= idle_threads; }));
  ASSERT_TRUE(c.dx.platform.wait_for_push_closes(1, kWait));
  // The heap figure includes the fake's record of closes.
  expect_cycles_leave_nothing(
      50,
      [&](int i) {
        return cycle() &&
               c.dx.platform.wait_for_push_closes(static_cast<std::size_t>(i) + 2, kWait);
      },
      512 * 1024, kWait);
}

}  // namespace
}  // namespace quendrix::dxtrade::testing

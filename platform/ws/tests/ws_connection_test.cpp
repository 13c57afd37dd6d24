// The WebSocket client against the fake platform's push channel over real
// sockets, plain and TLS.
#include <gtest/gtest.h>

#include <cstdio>

#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/push_floods.h"
#include "work_bound.h"
#include "ws/ws_connection.h"

namespace quendrix::ws {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::FakePlatformOptions;
using testing::FakeResponse;
using testing::PushStep;
using testing::RecordedRequest;

// Replaces everything before "://" with ws, or with wss when the base starts with https, then
// appends the target. The default target carries a query, so the tests can check that it survives
// the handshake.
std::string push_url(const FakePlatform& platform,
                     std::string_view target = "/client/connector?x=1") {
  std::string url = platform.base_url();
  url.replace(0, url.find("://"), url.starts_with("https") ? "wss" : "ws");
  return url + std::string(target);
}

// Trusts the fake platform's own CA so TLS cases verify. The 2 s read and 1 s close time-outs
// bound how long a failing case can hang.
ConnectOptions options_for(const FakePlatform& platform) {
  ConnectOptions options;
  options.root_certificates = platform.ca_pem();
  options.read_timeout = 2s;
  options.close_timeout = 1s;
  return options;
}

// Every connection opened here sends Cookie a=1. A failed connect is reported by EXPECT_TRUE, and
// value() then throws std::bad_expected_access, which ends the test.
Connection open(const FakePlatform& platform, ConnectOptions options) {
  auto connection = Connection::connect({push_url(platform), {{"Cookie", "a=1"}}}, options);
  EXPECT_TRUE(connection.has_value()) << (connection ? "" : connection.error());
  return std::move(connection.value());
}

TEST(WsConnection, HandshakeCarriesTheGivenHeaders) {
  FakePlatform platform;
  // A 20 000-character cookie checks that a long header field is sent whole.
  const std::string cookie = "JSESSIONID=1; x=" + std::string(20'000, '2');  // sessions grow large
  // Host and Origin given by the caller replace the defaults, while the given Sec-WebSocket-Key
  // must be replaced by a key of the client's own, as the checks below require.
  auto connection = Connection::connect({push_url(platform),
                                         {{"Host", "platform.example:8443"},
                                          {"Cookie", cookie},
                                          {"Origin", "http://platform.example"},
                                          {"Sec-WebSocket-Key", "ignored"}}});
  ASSERT_TRUE(connection.has_value()) << connection.error();
  const auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RecordedRequest& handshake = requests[0];
  EXPECT_TRUE(handshake.upgrade);
  EXPECT_EQ(handshake.target, "/client/connector?x=1");
  EXPECT_EQ(handshake.header("Host"), "platform.example:8443");
  EXPECT_EQ(handshake.header("Cookie"), cookie);
  EXPECT_EQ(handshake.header("Origin"), "http://platform.example");
  EXPECT_NE(handshake.header("Sec-WebSocket-Key"), "ignored");
  EXPECT_EQ(handshake.header("Sec-WebSocket-Version"), "13");
  // No User-Agent is added when none is given.
  EXPECT_EQ(handshake.header("User-Agent"), std::nullopt);
}

TEST(WsConnection, ATimedOutReadStaysPendingAndTheNextMessageArrivesWhole) {
  FakePlatform platform;
  const std::string big(200'000, 'b');
  platform.set_push_script(
      {PushStep::text("first"), PushStep::silence(300ms), PushStep::text(big)});
  ConnectOptions options = options_for(platform);
  Connection connection = open(platform, options);
  connection.set_read_timeout(2s);
  Message first = connection.read();
  EXPECT_EQ(first.kind, MessageKind::Text);
  EXPECT_EQ(first.data, "first");
  // 50 ms is shorter than the 300 ms silence, so this read times out between the two messages. The
  // pending read must not lose or split the 200 000-byte message that follows.
  connection.set_read_timeout(50ms);
  EXPECT_EQ(connection.read().kind, MessageKind::TimedOut);
  connection.set_read_timeout(2s);
  Message second = connection.read();
  EXPECT_EQ(second.kind, MessageKind::Text);
  EXPECT_EQ(second.data, big);
}

// The time-out counts from the last byte, not from the start of the read; a
// read that waited its longest gives up but keeps what had arrived.
TEST(WsConnection, AMessageThatTricklesInIsWaitedFor) {
  const std::string frame(1200, 't');
  FakePlatform platform;
  // Thirteen pieces 250 ms apart: three seconds for one message.
  platform.set_push_script(
      {PushStep::trickle(frame, 13, 250ms), PushStep::trickle(frame, 13, 250ms)});
  ConnectOptions options = options_for(platform);
  // Each 250 ms gap is shorter than the 1 s time-out, so this read waits the whole three seconds
  // and returns one text.
  options.read_timeout = 1s;
  Connection connection = open(platform, options);
  const Message whole = connection.read();
  EXPECT_EQ(whole.kind, MessageKind::Text);
  EXPECT_EQ(whole.data, frame);

  ConnectOptions bounded = options;
  // A cap of 1.5 s on one read ends the first read as TimedOut partway through the trickle. The
  // following reads, allowed up to three more time-outs, must still yield the whole frame.
  bounded.max_read_wait = 1500ms;
  Connection second = open(platform, bounded);
  EXPECT_EQ(second.read().kind, MessageKind::TimedOut);
  Message rest = second.read();
  for (int i = 0; i < 3 && rest.kind == MessageKind::TimedOut; ++i) rest = second.read();
  EXPECT_EQ(rest.kind, MessageKind::Text);
  EXPECT_EQ(rest.data, frame);
}

// Beast throws for a header field of 64 KiB or more: the connect fails with
// a text instead.
TEST(WsConnection, AnOversizedHeaderFailsTheConnectWithoutThrowing) {
  FakePlatform platform;
  // 65 600 characters push the Cookie field past 65 536 bytes.
  const std::string cookie = "big=" + std::string(65'600, 'c');
  // The variable starts as an error that lacks the expected text, so only an error returned by
  // connect satisfies the check below.
  std::expected<Connection, std::string> connection = std::unexpected(std::string("not tried"));
  EXPECT_NO_THROW(connection = Connection::connect({push_url(platform), {{"Cookie", cookie}}}));
  ASSERT_FALSE(connection.has_value());
  EXPECT_NE(connection.error().find("WebSocket connect failed"), std::string::npos)
      << connection.error();
}

TEST(WsConnection, WhatThePeerSendsBecomesOneMessage) {
  struct Case {
    const char* name;
    std::vector<PushStep> script;
    MessageKind kind;
    std::string data;
    std::optional<std::uint16_t> close_code;
    IoErrorKind io_error;
  };
  // Each case scripts one thing from the peer, and the single message read should turn it into the
  // listed kind. Data is compared only for non-error kinds, since an error's data is printed as a
  // diagnostic.
  const std::vector<Case> cases = {
      {"binary",
       {PushStep::binary(std::string("\x00\xFF", 2))},
       MessageKind::Binary,
       std::string("\x00\xFF", 2),
       {},
       IoErrorKind::None},
      {"ping", {PushStep::ping("hi")}, MessageKind::Ping, "hi", {}, IoErrorKind::None},
      {"close with a code",
       {PushStep::close(4001, "bye")},
       MessageKind::Close,
       "bye",
       4001,
       IoErrorKind::None},
      {"close without a code",
       {PushStep::close()},
       MessageKind::Close,
       "",
       std::nullopt,
       IoErrorKind::None},
      {"abrupt drop", {PushStep::drop()}, MessageKind::Error, {}, {}, IoErrorKind::UnexpectedEof},
      {"gone mid-message",
       {PushStep::cut_message(std::string(5000, 'x'), 100)},
       MessageKind::Error,
       {},
       {},
       IoErrorKind::UnexpectedEof},
      {"text that is not UTF-8",
       {PushStep::invalid_utf8()},
       MessageKind::Error,
       {},
       {},
       IoErrorKind::InvalidUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.set_push_script(c.script);
    Connection connection = open(platform, options_for(platform));
    const Message message = connection.read();
    EXPECT_EQ(message.kind, c.kind);
    if (c.kind != MessageKind::Error) {
      EXPECT_EQ(message.data, c.data);
    }
    EXPECT_EQ(message.close_code, c.close_code);
    EXPECT_EQ(message.io_error, c.io_error) << message.data;
    // A close or an error ends the connection, so the next read reports NotConnected.
    if (c.kind == MessageKind::Error || c.kind == MessageKind::Close) {
      EXPECT_EQ(connection.read().io_error, IoErrorKind::NotConnected);
    }
  }
}

TEST(WsConnection, FramesPushedOnceTheConnectionIsOpenArriveAfterItsScript) {
  FakePlatform platform;
  platform.set_push_script({PushStep::text("scripted")});
  Connection connection = open(platform, options_for(platform));
  // Pushed after the connection is open, yet read only after the scripted text.
  platform.push(PushStep::text("pushed"));
  EXPECT_EQ(connection.read().data, "scripted");
  EXPECT_EQ(connection.read().data, "pushed");
  EXPECT_TRUE(platform.wait_for_push_connections(1, 1s));
}

TEST(WsConnection, MessagesBeyondTheCapAreErrors) {
  FakePlatform platform;
  // 1001 bytes is one over the 1000-byte cap set below.
  platform.set_push_script({PushStep::text(std::string(1001, 'm'))});
  ConnectOptions options = options_for(platform);
  options.max_message_bytes = 1000;
  Connection connection = open(platform, options);
  EXPECT_EQ(connection.read().io_error, IoErrorKind::MessageTooBig);
}

// The cap counts the fragments of a message as they come, so a message the
// platform would make a gigabyte long ends at the cap (256 KiB here: the
// real 16 MiB in one-byte frames takes minutes in a sanitized debug build).
TEST(WsConnection, AGigabyteInOneByteFragmentsEndsAtTheCap) {
  FakePlatform platform;
  // 1 << 30 one-byte fragments make a gigabyte, and the 256 KiB cap must end the read long before
  // that.
  platform.set_push_script({testing::one_byte_fragments(std::size_t{1} << 30)});
  ConnectOptions options = options_for(platform);
  options.max_message_bytes = 256 * 1024;
  Connection connection = open(platform, options);
  // Bounds the work at 60 s. Time-outs are retried until the cap error arrives or the bound runs
  // out, and the printed figures show the cost.
  const testing::WorkBound bound(60s);
  Message message = connection.read();
  while (message.kind == MessageKind::TimedOut && !bound.spent()) message = connection.read();
  EXPECT_EQ(message.kind, MessageKind::Error);
  EXPECT_EQ(message.io_error, IoErrorKind::MessageTooBig) << message.data;
  EXPECT_FALSE(bound.spent()) << bound.figures();
  std::printf("256 KiB of one-byte fragments read and refused: %s\n", bound.figures().c_str());
}

TEST(WsConnection, SendsAndClosesWithoutACode) {
  FakePlatform platform;
  // Ten seconds of silence keep the peer from sending anything during the test.
  platform.set_push_script({PushStep::silence(10s)});
  Connection connection = open(platform, options_for(platform));
  connection.set_read_timeout(20ms);
  EXPECT_EQ(connection.read().kind,
            MessageKind::TimedOut);  // a read is pending while we send and close
  ASSERT_TRUE(connection.send_text("hello").has_value());
  const auto started = std::chrono::steady_clock::now();
  connection.close_without_code();
  // The close must finish in under 1.5 s despite the pending read.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  ASSERT_TRUE(platform.wait_for_push_closes(1, 2s));
  // The peer saw exactly one close frame, with no code, and the text sent before it.
  EXPECT_EQ(platform.push_closes_received(),
            (std::vector<std::optional<std::uint16_t>>{std::nullopt}));
  EXPECT_EQ(platform.push_messages_received(), std::vector<std::string>{"hello"});
  EXPECT_EQ(connection.read().io_error, IoErrorKind::NotConnected);
  EXPECT_FALSE(connection.send_text("late").has_value());
}

TEST(WsConnection, ConnectFailures) {
  FakePlatform platform;
  // The gate accepts the upgrade only for Cookie good=1, by returning no response. Any other
  // request gets a 403.
  platform.set_push_gate([](const RecordedRequest& r) -> std::optional<FakeResponse> {
    if (r.header("Cookie") == "good=1") return std::nullopt;
    return FakeResponse::text(403, "no session");
  });
  auto refused = Connection::connect({push_url(platform), {{"Cookie", "bad=1"}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "WebSocket handshake with " + push_url(platform) + " refused: HTTP 403");
  EXPECT_TRUE(Connection::connect({push_url(platform), {{"Cookie", "good=1"}}}).has_value());

  platform.clear_requests();
  // CR and LF in a header value are refused before anything is sent: after clearing, the platform
  // records no request within 50 ms.
  auto injected = Connection::connect({push_url(platform), {{"Cookie", "good=1\r\nX-Evil: 1"}}});
  ASSERT_FALSE(injected.has_value());
  EXPECT_EQ(injected.error(), "the Cookie header holds CR, LF or NUL");
  EXPECT_FALSE(platform.wait_for_requests(1, 50ms));

  // An address with no host and one with a scheme other than ws, wss, http or https both fail.
  EXPECT_FALSE(Connection::connect({"wss://", {}}).has_value());
  EXPECT_FALSE(Connection::connect({"ftp://127.0.0.1/", {}}).has_value());
}

TEST(WsConnection, RedirectsAreFollowedAndCookiesStayWithTheirOrigin) {
  FakePlatform platform;
  FakePlatform elsewhere;
  // Three routes: a same-origin relative redirect, a redirect to a second platform, and one that
  // redirects to itself.
  platform.route("GET", "/moved", [](const RecordedRequest&) {
    return FakeResponse::redirect(302, "/client/connector");
  });
  platform.route("GET", "/away", [&](const RecordedRequest&) {
    return FakeResponse::redirect(307, push_url(elsewhere, "/client/connector"));
  });
  platform.route("GET", "/loop",
                 [](const RecordedRequest&) { return FakeResponse::redirect(302, "/loop"); });

  ASSERT_TRUE(Connection::connect({push_url(platform, "/moved"), {{"Cookie", "a=1"}}}).has_value());
  // The relative redirect keeps the origin, so the cookie is sent again.
  EXPECT_EQ(platform.requests().back().header("Cookie"), "a=1");

  ASSERT_TRUE(
      Connection::connect({push_url(platform, "/away"), {{"Cookie", "a=1"}, {"Origin", "o"}}})
          .has_value());
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  // On the other origin the cookie is dropped, while Origin is kept.
  EXPECT_EQ(elsewhere.requests()[0].header("Cookie"), std::nullopt);
  EXPECT_EQ(elsewhere.requests()[0].header("Origin"), "o");

  auto looping = Connection::connect({push_url(platform, "/loop"), {}});
  ASSERT_FALSE(looping.has_value());
  // The self-redirect fails once more than three redirects have been followed.
  EXPECT_EQ(looping.error(), "too many redirects (more than 3)");
}

TEST(WsTls, VerifiedAgainstTheGivenRootsAndTheHostName) {
  FakePlatform platform(FakePlatformOptions{.tls = true});
  platform.set_push_script({PushStep::text("over tls")});
  FakePlatformOptions misnamed_options{.tls = true};
  misnamed_options.certificate_names = {"other.example"};
  FakePlatform misnamed(misnamed_options);
  FakePlatform plain;

  Connection connection = open(platform, options_for(platform));
  EXPECT_EQ(connection.read().data, "over tls");

  // With default options, which lack the fake's CA, the TLS handshake fails.
  auto builtin = Connection::connect({push_url(platform), {}});
  ASSERT_FALSE(builtin.has_value());
  EXPECT_NE(builtin.error().find("TLS handshake"), std::string::npos) << builtin.error();

  // The CA is trusted here, but the certificate names other.example instead of the host connected
  // to.
  auto wrong_name = Connection::connect({push_url(misnamed), {}}, options_for(misnamed));
  ASSERT_FALSE(wrong_name.has_value());
  EXPECT_NE(wrong_name.error().find("TLS handshake"), std::string::npos) << wrong_name.error();

  platform.route("GET", "/down", [&](const RecordedRequest&) {
    return FakeResponse::redirect(302, push_url(plain));
  });
  // A redirect from wss to a plain ws address is refused before the plain platform is contacted.
  auto downgraded = Connection::connect({push_url(platform, "/down"), {}}, options_for(platform));
  ASSERT_FALSE(downgraded.has_value());
  EXPECT_EQ(downgraded.error(), "redirect from wss to ws refused: " + push_url(plain));
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace quendrix::ws

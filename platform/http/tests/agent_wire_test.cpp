// The HTTP agent against the fake platform over real sockets: what goes on
// the wire, cookies across hops, redirect safety, bodies and TLS.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>

#include "fake_dxtrade/bomb_bodies.h"
#include "fake_dxtrade/fake_platform.h"
#include "http/http_agent.h"

namespace quendrix::http {
namespace {

using testing::FakePlatform;
using testing::FakePlatformOptions;
using testing::FakeResponse;
using testing::RecordedRequest;

// Tests compare the User-Agent header on the wire against this.
constexpr const char* kAgent = "test-agent/1.0";

// An empty roots string makes the agent fall back to its built-in root certificates.
Agent make_agent(const std::string& roots = {}) {
  AgentSettings settings;
  settings.user_agent = kAgent;
  settings.root_certificates = roots;
  return Agent(settings);
}

// Every route that is not testing an error answers 200 with a short text body.
FakeResponse ok(std::string body = "fine") { return FakeResponse::text(200, std::move(body)); }

// The request supplies Content-Type, Accept and Accept-Encoding itself, so header_lines adds no
// bare entries for them, and its bare "Expect:" only stops libcurl from sending Expect. The
// platform therefore sees Host and User-Agent, then the request's headers in order, then
// Content-Length for POST and PUT alone.
TEST(AgentWire, HeadersGoOutInTheGivenOrderAfterHostAndUserAgent) {
  struct Case {
    const char* name;
    Method method;
    std::optional<std::string> body;
    std::vector<std::string> after_own;  // what follows the request's headers
  };
  // A POST with no body still gets Content-Length because header_lines counts every POST and PUT
  // as sending; a DELETE without a body gets none.
  const std::vector<Case> cases = {
      {"GET", Method::Get, std::nullopt, {}},
      {"POST", Method::Post, std::string("{\"a\":1}"), {"Content-Length"}},
      {"POST", Method::Post, std::nullopt, {"Content-Length"}},
      {"PUT", Method::Put, std::string("[]"), {"Content-Length"}},
      {"DELETE", Method::Delete, std::nullopt, {}},
  };
  FakePlatform platform;
  // One /x route per method, so every case is answered.
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    platform.route(method, "/x", [](const RecordedRequest&) { return ok(); });
  }
  Agent agent = make_agent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so recorded holds only this case's request.
    platform.clear_requests();
    // X-Empty goes to libcurl as "X-Empty;" and must arrive as a present header with an empty
    // value.
    Request request{c.method,
                    platform.base_url() + "/x",
                    {{"Content-Type", "application/json; charset=UTF-8"},
                     {"Accept", "*/*"},
                     {"X-Empty", ""},
                     {"Accept-Encoding", "gzip, deflate, br, zstd"},
                     {"Cookie", "jar=1"}},
                    c.body};
    ASSERT_TRUE(agent.send(request).has_value());
    const auto recorded = platform.requests();
    ASSERT_EQ(recorded.size(), 1u);
    // Host and User-Agent come ahead of the request's own headers.
    std::vector<std::string> expected = {"Host",    "User-Agent",      "Content-Type", "Accept",
                                         "X-Empty", "Accept-Encoding", "Cookie"};
    expected.insert(expected.end(), c.after_own.begin(), c.after_own.end());
    EXPECT_EQ(recorded[0].header_names(), expected);
    EXPECT_EQ(recorded[0].method, c.name);
    EXPECT_EQ(recorded[0].header("User-Agent"), kAgent);
    EXPECT_EQ(recorded[0].header("X-Empty"), "");
    EXPECT_EQ(recorded[0].body, c.body.value_or(""));
    if (!c.after_own.empty()) {
      // For the POST without a body this checks "0".
      EXPECT_EQ(recorded[0].header("Content-Length"), std::to_string(recorded[0].body.size()));
    }
  }
}

// The caller's Cookie header comes first, and the stored cookies follow as a second Cookie header,
// joined by ";" with attributes such as Path and HttpOnly left out. The first request, made before
// anything was stored, carries none.
TEST(AgentWire, StoredCookiesFollowAsASecondCookieHeader) {
  FakePlatform platform;
  platform.route("GET", "/login", [](const RecordedRequest&) {
    return ok().with_cookie("SESSION=abc; Path=/; HttpOnly").with_cookie("theme=dark");
  });
  platform.route("GET", "/api/x", [](const RecordedRequest&) { return ok(); });
  Agent agent = make_agent();
  ASSERT_TRUE(agent.send({Method::Get, platform.base_url() + "/login", {}, {}}).has_value());
  ASSERT_TRUE(agent.send({Method::Get, platform.base_url() + "/api/x", {{"Cookie", "jar=1"}}, {}})
                  .has_value());
  const auto recorded = platform.requests();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].header_values("Cookie"), std::vector<std::string>{});
  EXPECT_EQ(recorded[1].header_values("Cookie"),
            (std::vector<std::string>{"jar=1", "SESSION=abc;theme=dark"}));
  // On a GET the stored Cookie line is the last header sent, since the bare default entries after
  // it only suppress headers.
  EXPECT_EQ(recorded[1].header_names().back(), "Cookie");
}

// A relative 302 and an absolute 301 lead to /end. Each hop's Set-Cookie is stored before the next
// hop is built, so hop two carries first=1 and hop three carries first=1;second=2, while the
// Response lists only the final answer's cookie.
TEST(AgentWire, EveryRedirectHopStoresItsCookiesAndKeepsTheHeaderOrder) {
  FakePlatform platform;
  platform.route("GET", "/", [](const RecordedRequest&) {
    return FakeResponse::redirect(302, "/hop").with_cookie("first=1");
  });
  platform.route("GET", "/hop", [&](const RecordedRequest&) {
    return FakeResponse::redirect(301, platform.base_url() + "/end").with_cookie("second=2");
  });
  platform.route("GET", "/end",
                 [](const RecordedRequest&) { return ok("landed").with_cookie("third=3"); });
  Agent agent = make_agent();
  auto answer =
      agent.send({Method::Get, platform.base_url(), {{"Accept", "text/html"}, {"X-A", "1"}}, {}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->final_url, platform.base_url() + "/end");
  EXPECT_EQ(answer->set_cookies, std::vector<std::string>{"third=3"});
  EXPECT_EQ(answer->body, "landed");
  const auto recorded = platform.requests();
  ASSERT_EQ(recorded.size(), 3u);
  // Redirect hops copy the caller's headers in order, so Accept and X-A stay right after Host and
  // User-Agent on every hop.
  for (const auto& r : recorded) {
    EXPECT_EQ(r.header_names().front(), "Host");
    EXPECT_EQ(r.header_names()[2], "Accept");
    EXPECT_EQ(r.header_names()[3], "X-A");
  }
  EXPECT_EQ(recorded[1].header("Cookie"), "first=1");
  EXPECT_EQ(recorded[2].header("Cookie"), "first=1;second=2");
}

// A 307 keeps the POST, but the target is a second platform, which the agent treats as another
// origin. The body, Cookie, Authorization and the flagged X-CSRF-Token are dropped, while
// Content-Type, which is bound to no origin, goes along.
TEST(AgentWire, ARedirectToAnotherOriginCarriesNothingSecret) {
  FakePlatform platform;
  FakePlatform elsewhere;
  platform.route("POST", "/api/auth/login", [&](const RecordedRequest&) {
    return FakeResponse::redirect(307, elsewhere.base_url() + "/steal");
  });
  elsewhere.route("POST", "/steal", [](const RecordedRequest&) { return ok(); });
  Agent agent = make_agent();
  // The third field of X-CSRF-Token marks it as sent to its own origin only.
  Request login{Method::Post,
                platform.base_url() + "/api/auth/login",
                {{"Content-Type", "application/json"},
                 {"X-CSRF-Token", "tok", true},
                 {"Cookie", "jar=secret"},
                 {"Authorization", "Bearer x"},
                 {"Accept", "*/*"}},
                std::string("{\"password\":\"pw\"}")};
  ASSERT_TRUE(agent.send(login).has_value());
  const auto hop = elsewhere.requests();
  ASSERT_EQ(hop.size(), 1u);
  EXPECT_EQ(hop[0].method, "POST");
  // The POST still goes out, with Content-Length 0 and an empty body.
  EXPECT_EQ(hop[0].body, "");
  EXPECT_EQ(hop[0].header("X-CSRF-Token"), std::nullopt);
  EXPECT_EQ(hop[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(hop[0].header_values("Cookie"), std::vector<std::string>{});
  EXPECT_EQ(hop[0].header("Content-Type"), "application/json");
}

// With the agent's default limit of five, a chain of five 303s ends normally at /chain5. The /loop
// redirect fails when the sixth redirect answer arrives, after six requests have reached the
// platform.
TEST(AgentWire, RedirectLimits) {
  FakePlatform platform;
  platform.route("GET", "/loop",
                 [](const RecordedRequest&) { return FakeResponse::redirect(302, "/loop"); });
  // /chain0 to /chain4 each redirect to the next, five redirects in all.
  for (int i = 0; i < 5; ++i) {
    platform.route("GET", "/chain" + std::to_string(i), [i](const RecordedRequest&) {
      return FakeResponse::redirect(303, "/chain" + std::to_string(i + 1));
    });
  }
  platform.route("GET", "/chain5", [](const RecordedRequest&) { return ok("end"); });
  Agent agent = make_agent();
  auto five = agent.send({Method::Get, platform.base_url() + "/chain0", {}, {}});
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(five->body, "end");
  platform.clear_requests();
  auto endless = agent.send({Method::Get, platform.base_url() + "/loop", {}, {}});
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(std::get<TransportError>(endless.error()).text, "too many redirects (more than 5)");
  EXPECT_EQ(platform.requests().size(), 6u);
}

// A 403 becomes a StatusError holding the status, address, body and raw Set-Cookie values. Its
// cookie is still stored, so the next request carries "after=403" without the Path attribute.
TEST(AgentWire, StatusErrorKeepsTheAnswerAndItsCookies) {
  FakePlatform platform;
  platform.route("POST", "/api/accounts/switch", [](const RecordedRequest&) {
    return FakeResponse::text(403, "not yours").with_cookie("after=403; Path=/");
  });
  platform.route("GET", "/next", [](const RecordedRequest&) { return ok(); });
  Agent agent = make_agent();
  auto answer = agent.send({Method::Post, platform.base_url() + "/api/accounts/switch", {}, {}});
  ASSERT_FALSE(answer.has_value());
  const auto& error = std::get<StatusError>(answer.error());
  EXPECT_EQ(error.status, 403);
  EXPECT_EQ(error.final_url, platform.base_url() + "/api/accounts/switch");
  EXPECT_EQ(error.body, "not yours");
  EXPECT_EQ(error.set_cookies, std::vector<std::string>{"after=403; Path=/"});
  ASSERT_TRUE(agent.send({Method::Get, platform.base_url() + "/next", {}, {}}).has_value());
  EXPECT_EQ(platform.requests().back().header("Cookie"), "after=403");
}

// Each case pairs an encoding with bytes the test expects to decode to plain; the request asks for
// all four encodings itself.
TEST(AgentWire, EncodedBodiesAreDecoded) {
  const std::string plain = "{\"greeting\":\"hello, compressed world\"}";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gzip",
       std::string(
           "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xab\x56\x4a\x2f\x4a\x4d\x2d\xc9\xcc\x4b\x57"
           "\xb2\x52\xca\x48\xcd\xc9\xc9\xd7\x51\x48\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\x28"
           "\xcf\x2f\xca\x49\x51\xaa\x05\x00\xbe\xa2\x56\x1f\x26\x00\x00\x00",
           58)},
      {"deflate",
       std::string(
           "\x78\x9c\xab\x56\x4a\x2f\x4a\x4d\x2d\xc9\xcc\x4b\x57\xb2\x52\xca\x48\xcd\xc9\xc9"
           "\xd7\x51\x48\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\x28\xcf\x2f\xca\x49\x51\xaa"
           "\x05\x00\x0c\x08\x0d\xed",
           46)},
      {"br", std::string("\x8b\x12\x80") + plain + "\x03"},
      {"zstd", std::string("\x28\xb5\x2f\xfd\x24\x26\x31\x01\x00", 9) + plain + "\x5a\xd6\xa7\x2d"},
  };
  FakePlatform platform;
  Agent agent = make_agent();
  for (const auto& [encoding, bytes] : cases) {
    SCOPED_TRACE(encoding);
    // Each encoding gets its own path, and the lambda holds its own copies of encoding and bytes.
    platform.route("GET", "/" + encoding,
                   [&, encoding = encoding, bytes = bytes](const RecordedRequest&) {
                     FakeResponse response = FakeResponse::json(200, bytes);
                     return response.with_header("Content-Encoding", encoding);
                   });
    auto answer = agent.send({Method::Get,
                              platform.base_url() + "/" + encoding,
                              {{"Accept-Encoding", "gzip, deflate, br, zstd"}},
                              {}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, plain);
  }
  // x-gzip is gzip; an encoding the agent cannot undo passes as it came,
  // and so does every layer of a list that holds one.
  const std::string& gzip = cases[0].second;
  // Case-insensitive matching lets GZIP decode, and identity inside a list leaves the gzip layer
  // to be undone.
  const struct {
    const char* encoding;
    std::string bytes;
    std::string body;
  } more[] = {
      {"x-gzip", gzip, plain},
      {"GZIP", gzip, plain},
      {"identity, gzip", gzip, plain},
      {"compress", "\x1f\x9d??", "\x1f\x9d??"},
      {"x-unknown", "as it came", "as it came"},
      {"gzip, x-unknown", gzip, gzip},
  };
  for (const auto& c : more) {
    SCOPED_TRACE(c.encoding);
    // The same path is routed again for each case; the test relies on the newest route answering.
    platform.route("GET", "/more", [&](const RecordedRequest&) {
      return ok(c.bytes).with_header("Content-Encoding", c.encoding);
    });
    // No Accept-Encoding is given here, yet the answers are still decoded by their
    // Content-Encoding.
    auto answer = agent.send({Method::Get, platform.base_url() + "/more", {}, {}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body, c.body);
  }
  // Bytes that do not decode as gzip leave the send successful, with the decoding failure as the
  // body's error.
  platform.route("GET", "/broken", [](const RecordedRequest&) {
    return ok("not gzip at all").with_header("Content-Encoding", "gzip");
  });
  auto broken = agent.send({Method::Get, platform.base_url() + "/broken", {}, {}});
  ASSERT_TRUE(broken.has_value());
  ASSERT_FALSE(broken->body.has_value());
  EXPECT_TRUE(broken->body.error().starts_with("the gzip body does not decode: "))
      << broken->body.error();
}

// Each bomb is small on the wire. Decoding stops at the same body limit as a raw body, and the
// failure lands in the body, not in the send.
TEST(AgentWire, AnEncodedBombStopsAtTheBodyLimit) {
  FakePlatform platform;
  Agent agent = make_agent();
  for (const char* encoding : {"gzip", "br", "zstd"}) {
    SCOPED_TRACE(encoding);
    // About a megabyte or less on the wire, a gigabyte decoded.
    const std::string& bomb = testing::zero_bomb(encoding, 1024);
    EXPECT_LT(bomb.size(), 2u * 1024 * 1024);
    platform.route("GET", "/bomb", [&](const RecordedRequest&) {
      return ok(bomb).with_header("Content-Encoding", encoding);
    });
    auto answer = agent.send({Method::Get, platform.base_url() + "/bomb", {}, {}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body,
              std::unexpected(std::string("response body larger than 10485760 bytes")));
  }
}

// A body of exactly kMaxBodyBytes arrives whole; one byte more makes the body an error, which
// text() passes on. For a 500, the over-long body leaves StatusError::body empty, since the agent
// copies only a body that arrived.
TEST(AgentWire, BodiesBeyondTheLimitAreErrorsNotTruncations) {
  FakePlatform platform;
  platform.route("GET", "/exact",
                 [](const RecordedRequest&) { return ok(std::string(kMaxBodyBytes, 'a')); });
  platform.route("GET", "/over",
                 [](const RecordedRequest&) { return ok(std::string(kMaxBodyBytes + 1, 'a')); });
  platform.route("GET", "/over-error", [](const RecordedRequest&) {
    return FakeResponse::text(500, std::string(kMaxBodyBytes + 1, 'e'));
  });
  Agent agent = make_agent();
  auto exact = agent.send({Method::Get, platform.base_url() + "/exact", {}, {}});
  ASSERT_TRUE(exact.has_value() && exact->body.has_value());
  EXPECT_EQ(exact->body->size(), kMaxBodyBytes);
  auto over = agent.send({Method::Get, platform.base_url() + "/over", {}, {}});
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(over->body, std::unexpected(std::string("response body larger than 10485760 bytes")));
  EXPECT_FALSE(over->text().has_value());
  auto over_error = agent.send({Method::Get, platform.base_url() + "/over-error", {}, {}});
  ASSERT_FALSE(over_error.has_value());
  EXPECT_EQ(std::get<StatusError>(over_error.error()).body, std::nullopt);
}

// text() replaces the invalid byte 0xFF with U+FFFD, encoded as EF BF BD. A body the platform cuts
// after 10 of 1000 bytes keeps the 200 status but becomes a body error.
TEST(AgentWire, TextIsLossyAndACutBodyIsABodyError) {
  FakePlatform platform;
  platform.route("GET", "/bad", [](const RecordedRequest&) { return ok("a\xFFz"); });
  platform.route("GET", "/cut", [](const RecordedRequest&) {
    FakeResponse response = ok(std::string(1000, 'x'));
    response.cut_body_after = 10;
    return response;
  });
  Agent agent = make_agent();
  auto bad = agent.send({Method::Get, platform.base_url() + "/bad", {}, {}});
  ASSERT_TRUE(bad.has_value());
  EXPECT_EQ(bad->text(), "a\xEF\xBF\xBDz");
  auto cut = agent.send({Method::Get, platform.base_url() + "/cut", {}, {}});
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->status, 200);
  EXPECT_FALSE(cut->body.has_value());
}

// header_lines refuses each value before any hop, and the error names the header. The
// three-argument string keeps the NUL, and a 50 ms wait confirms nothing reached the platform.
TEST(AgentWire, AHeaderValueWithALineBreakOrNulIsRefusedUnsent) {
  FakePlatform platform;
  Agent agent = make_agent();
  for (const std::string& value :
       {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    auto answer = agent.send({Method::Get, platform.base_url() + "/", {{"Cookie", value}}, {}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(std::get<TransportError>(answer.error()).text,
              "the Cookie header holds CR, LF or NUL");
  }
  EXPECT_FALSE(platform.wait_for_requests(1, std::chrono::milliseconds(50)));
}

// A line break in the address is refused as a transport error before any request goes out.
TEST(AgentWire, AnAddressWithALineBreakIsRefusedUnsent) {
  FakePlatform platform;
  Agent agent = make_agent();
  auto answer = agent.send({Method::Get, platform.base_url() + "/x\r\nX-Injected: 1", {}, {}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(std::holds_alternative<TransportError>(answer.error()));
  EXPECT_FALSE(platform.wait_for_requests(1, std::chrono::milliseconds(50)));
}

// A 200 ms transfer timeout against a 5 s delay must end the send in under 2 s with a "timed out"
// message. Apart from the timeout, this agent uses default settings.
TEST(AgentWire, ASilentServerEndsInATimeOutNotAHang) {
  FakePlatform platform;
  platform.route("GET", "/slow", [](const RecordedRequest&) {
    FakeResponse response = ok();
    response.delay = std::chrono::seconds(5);
    return response;
  });
  AgentSettings settings;
  settings.transfer_timeout = std::chrono::milliseconds(200);
  Agent agent(settings);
  const auto started = std::chrono::steady_clock::now();
  auto answer = agent.send({Method::Get, platform.base_url() + "/slow", {}, {}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(std::get<TransportError>(answer.error()).text.find("timed out"), std::string::npos);
}

TEST(AgentWire, ProxyVariablesAreIgnored) {
  FakePlatform platform;
  platform.route("GET", "/", [](const RecordedRequest&) { return ok(); });
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  Agent agent = make_agent();
  auto answer = agent.send({Method::Get, platform.base_url() + "/", {}, {}});
  ::unsetenv("http_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_TRUE(answer.has_value());
}

TEST(AgentWire, NoAnswerIsATransportError) {
  std::string url;
  {
    FakePlatform gone;
    url = gone.base_url() + "/";
  }
  Agent agent = make_agent();
  auto answer = agent.send({Method::Get, url, {}, {}});
  ASSERT_FALSE(answer.has_value());
  const auto& error = std::get<TransportError>(answer.error());
  EXPECT_NE(error.text.find("127.0.0.1"), std::string::npos);
  EXPECT_FALSE(error.request_sent) << "nothing went out to a closed port";
}

// The peer takes the request, then cuts the reused connection before any
// byte of its answer: libcurl would send it again on a fresh one.
TEST(AgentWire, ARequestSentAtMostOnceIsNeverResentWhenItsAnswerIsLost) {
  // received counts the /trade requests the platform saw; answered says whether send returns a
  // value.
  struct Case {
    const char* name;
    Method method;
    bool at_most_once;
    std::size_t received;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"a read goes again and gets its answer", Method::Get, false, 2, true},
      {"an order goes out once", Method::Post, true, 1, false},
      {"a cancel goes out once", Method::Delete, true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    // The /warm request opens the connection that /trade then reuses.
    platform.route("GET", "/warm", [](const RecordedRequest&) { return ok(); });
    // Shared so every copy of the route lambda counts the same requests; only the first /trade is
    // dropped unanswered.
    auto taken = std::make_shared<int>(0);
    platform.route(std::string(method_name(c.method)), "/trade", [taken](const RecordedRequest&) {
      FakeResponse answer = ok("done");
      answer.drop_unanswered = (*taken)++ == 0;
      return answer;
    });
    Agent agent = make_agent();
    ASSERT_TRUE(agent.send({Method::Get, platform.base_url() + "/warm", {}, {}}));
    Request request{c.method, platform.base_url() + "/trade", {}, {}};
    request.at_most_once = c.at_most_once;
    const auto answer = agent.send(request);
    // The 1 is the /warm request. The GET is sent again and answered, while the POST and DELETE
    // marked at_most_once go out once and fail with request_sent set.
    EXPECT_EQ(platform.requests().size(), 1 + c.received);
    if (c.answered) {
      EXPECT_TRUE(answer.has_value());
      continue;
    }
    ASSERT_FALSE(answer.has_value());
    ASSERT_TRUE(std::holds_alternative<TransportError>(answer.error()));
    EXPECT_TRUE(std::get<TransportError>(answer.error()).request_sent);
  }
}

// An agent given the platform's CA connects, and one left with the built-in roots fails. A
// certificate naming only other.example fails host-name checking before any request is recorded.
TEST(AgentTls, TheTestCaIsTrustedOnlyWhenGivenAndTheHostNameMustMatch) {
  FakePlatform platform(FakePlatformOptions{.tls = true});
  platform.route("GET", "/", [](const RecordedRequest&) { return ok("secure"); });
  FakePlatformOptions misnamed_options{.tls = true};
  misnamed_options.certificate_names = {"other.example"};
  FakePlatform misnamed(misnamed_options);

  auto trusted =
      make_agent(platform.ca_pem()).send({Method::Get, platform.base_url() + "/", {}, {}});
  ASSERT_TRUE(trusted.has_value());
  EXPECT_EQ(trusted->body, "secure");

  auto builtin = make_agent().send({Method::Get, platform.base_url() + "/", {}, {}});
  ASSERT_FALSE(builtin.has_value());
  EXPECT_TRUE(std::holds_alternative<TransportError>(builtin.error()));

  auto wrong_name =
      make_agent(misnamed.ca_pem()).send({Method::Get, misnamed.base_url() + "/", {}, {}});
  ASSERT_FALSE(wrong_name.has_value());
  EXPECT_TRUE(std::holds_alternative<TransportError>(wrong_name.error()));
  EXPECT_TRUE(misnamed.requests().empty());
}

// follow_redirect refuses the 302 from the TLS platform to the plain one and names the target, and
// the plain platform receives nothing.
TEST(AgentTls, HttpsNeverFollowsToHttp) {
  FakePlatform secure(FakePlatformOptions{.tls = true});
  FakePlatform plain;
  secure.route("GET", "/", [&](const RecordedRequest&) {
    return FakeResponse::redirect(302, plain.base_url() + "/");
  });
  plain.route("GET", "/", [](const RecordedRequest&) { return ok(); });
  auto answer = make_agent(secure.ca_pem()).send({Method::Get, secure.base_url() + "/", {}, {}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(std::get<TransportError>(answer.error()).text,
            "redirect from https to http refused: " + plain.base_url() + "/");
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace quendrix::http

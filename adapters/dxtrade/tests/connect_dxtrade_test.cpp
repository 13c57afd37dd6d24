#include "dxtrade/connect_dxtrade.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "fake_dxtrade/state_floods.h"
#include "session_fixture.h"

namespace quendrix::dxtrade::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kLandingHeaderNames = {
    "Accept",           "Accept-Language",    "Accept-Encoding",          "Sec-CH-UA",
    "Sec-CH-UA-Mobile", "Sec-CH-UA-Platform", "Sec-Fetch-Dest",           "Sec-Fetch-Mode",
    "Sec-Fetch-Site",   "Sec-Fetch-User",     "Upgrade-Insecure-Requests"};
const std::vector<std::string> kLoginHeaderNames = {
    "Content-Type",     "Accept",         "Accept-Language",  "Accept-Encoding",
    "X-Requested-With", "Sec-CH-UA",      "Sec-CH-UA-Mobile", "Sec-CH-UA-Platform",
    "Sec-Fetch-Dest",   "Sec-Fetch-Mode", "Sec-Fetch-Site",   "Origin",
    "Referer",          "Cookie"};

class ConnectOnTheWire : public ::testing::TestWithParam<bool> {};

TEST_P(ConnectOnTheWire, LogsInReadsTheSnapshotAndSwitchesToTheCurrentAccount) {
  Connecting c(GetParam());
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();

  EXPECT_EQ(c.road(), (std::vector<std::string>{"GET /", "POST /api/auth/login", "WS",
                                                "POST /api/accounts/switch"}));
  const std::vector<RecordedRequest> requests = c.dx.platform.requests();
  const std::string base = c.dx.platform.base_url();
  expect_wire_order(requests[0], kLandingHeaderNames, false);
  EXPECT_EQ(requests[0].target, "/");
  expect_wire_order(requests[1], kLoginHeaderNames, true);
  EXPECT_EQ(requests[1].body, R"({"password":"s3cret-pw","username":"trader"})");
  EXPECT_EQ(requests[1].header("Origin"), base);
  EXPECT_EQ(requests[1].header("Referer"), base + "/");
  const std::string login_cookie = requests[1].header_values("Cookie").front();
  EXPECT_NE(login_cookie.find("JSESSIONID=landing-5e55i0n"), std::string::npos) << login_cookie;
  EXPECT_NE(login_cookie.find("DXTFID=f1d0-visitor"), std::string::npos) << login_cookie;
  EXPECT_NE(requests[2].header("Cookie")->find("JSESSIONID=auth-0ff1ce-5e55"), std::string::npos)
      << *requests[2].header("Cookie");
  EXPECT_EQ(requests[3].query, "accountId=PAPER-1");
  EXPECT_EQ(requests[3].header("X-CSRF-Token"), kCsrf);

  DxTradeBroker& session = session_of(*connected);
  EXPECT_EQ(session.trading_account(), "PAPER-1");
  EXPECT_EQ(session.tracking_id(), kTrackingId);
  EXPECT_EQ(session.csrf_token(), kCsrf);
  EXPECT_EQ(session.cookies().value("JSESSIONID"), "auth-0ff1ce-5e55");
  EXPECT_EQ(session.cookies().value("ACCT"), "PAPER-1");
  EXPECT_EQ(connected->state.status, "Connected");
  EXPECT_EQ(connected->state.current_account_id(), "PAPER-1");
  EXPECT_EQ(connected->state.accounts.size(), 2u);
  EXPECT_TRUE(connected->stream_starter);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ConnectOnTheWire, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST(Connect, ConfiguredOtherAccountReconnectsWithTheSwitchCookies) {
  Connecting c(false);
  c.config.account.id = "PAPER-2";
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  EXPECT_EQ(c.road(), (std::vector<std::string>{"GET /", "POST /api/auth/login", "WS",
                                                "POST /api/accounts/switch", "WS"}));
  const std::string second_cookie = *c.dx.platform.requests()[4].header("Cookie");
  EXPECT_NE(second_cookie.find("ACCT=PAPER-2"), std::string::npos) << second_cookie;
  EXPECT_TRUE(c.dx.platform.wait_for_push_closes(1, 5s));
  EXPECT_EQ(c.dx.platform.push_closes_received().front(), std::nullopt);
  EXPECT_EQ(connected->state.current_account_id(), "PAPER-2");
  EXPECT_EQ(session_of(*connected).trading_account(), "PAPER-2");
}

// What the fake keeps for after the connect's switch comes on the stream after
// the snapshot that the switch pushes anew, so that it is what stays.
TEST(Connect, FramesForAfterTheFirstSwitchFollowItsSnapshotOnTheStream) {
  DxTradeFakeSetup setup;
  setup.after_first_switch = {
      quendrix::testing::push_frame(quendrix::testing::equity_marker_envelope("PAPER-1", "7.5"))};
  Connecting c(false, setup);
  c.settings.stream_read_timeout = 100ms;
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  ASSERT_EQ(connected->state.metrics->equity, std::optional<double>(100250.5));
  auto stream = std::move(connected->stream_starter)();
  ASSERT_TRUE(stream);
  std::vector<std::optional<double>> equities;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (equities.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto next = stream->events.recv_for(100ms);
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) continue;
    if (auto* m = std::get_if<StateEvent::AccountMetrics>(&event->payload))
      equities.push_back(m->metrics.equity);
  }
  EXPECT_EQ(equities, (std::vector<std::optional<double>>{100250.5, 7.5}));
}

// A configured account the platform does not list, refuses to switch to or
// does not make current fails the connect, naming it and the platform's
// answer; a refused switch to the account already current changes nothing.
TEST(Connect, ConfiguredAccountThePlatformDoesNotGive) {
  using Road = std::vector<std::string>;
  const Road unswitched = {"GET /", "POST /api/auth/login", "WS"};
  const Road switched = {"GET /", "POST /api/auth/login", "WS", "POST /api/accounts/switch"};
  const Road reconnected = {"GET /", "POST /api/auth/login", "WS", "POST /api/accounts/switch",
                            "WS"};
  const struct {
    const char* name;
    std::string configured;
    bool switch_ignored;
    std::optional<std::string> error_start;
    std::string error_part;
    Road road;
  } cases[] = {
      {"refused live account", "LIVE-1", false,
       "config error: account.id LIVE-1 was refused by the platform: HTTP 403: ",
       "Account not available", switched},
      {"refused paper account", "PAPER-2", false,
       "config error: account.id PAPER-2 was refused by the platform: HTTP 403: ",
       "accountId=PAPER-2", switched},
      {"not listed", "PAPER-9", false,
       "config error: account.id PAPER-9 is not among the platform's accounts "
       "(PAPER-1, PAPER-2, LIVE-1)",
       "", unswitched},
      {"switch taken, account left as it was", "PAPER-2", true,
       "config error: account.id PAPER-2: after the switch the platform shows PAPER-1 as current",
       "", reconnected},
      {"refused switch to the current account", "PAPER-1", false, std::nullopt, "", switched},
  };
  for (const auto& t : cases) {
    DxTradeFakeSetup setup;
    setup.accounts.push_back({"LIVE-1", false});
    setup.refused_switches = {"LIVE-1", "PAPER-2", "PAPER-1"};
    Connecting c(false, setup);
    if (t.switch_ignored) {
      c.dx.platform.route("POST", "/api/accounts/switch",
                          [](const RecordedRequest&) { return FakeResponse::text(200, ""); });
    }
    c.config.account.id = t.configured;
    auto connected = c.connect();
    EXPECT_EQ(c.road(), t.road) << t.name;
    if (!t.error_start) {
      ASSERT_TRUE(connected) << t.name << ": " << connected.error().display();
      EXPECT_EQ(session_of(*connected).trading_account(), t.configured) << t.name;
      continue;
    }
    ASSERT_FALSE(connected) << t.name;
    const std::string shown = connected.error().display();
    EXPECT_TRUE(shown.starts_with(*t.error_start)) << t.name << ": " << shown;
    EXPECT_NE(shown.find(t.error_part), std::string::npos) << t.name << ": " << shown;
    EXPECT_EQ(shown.find(kSessionCookie), std::string::npos) << shown;
  }
}

TEST(Connect, LiveAccountGuard) {
  const struct {
    const char* name;
    std::vector<quendrix::testing::FakeAccount> accounts;
    std::string current;
    bool allow_live;
    std::optional<CoreError> error;
    std::vector<std::string> road;
  } cases[] = {
      {"live current account",
       {{"LIVE-1", false}},
       "LIVE-1",
       false,
       CoreError::live_account_guard("LIVE-1", false),
       {"GET /", "POST /api/auth/login", "WS", "POST /api/accounts/switch"}},
      {"paper flag absent",
       {{"ACC-X", std::nullopt}},
       "ACC-X",
       false,
       CoreError::live_account_guard("ACC-X", std::nullopt),
       {"GET /", "POST /api/auth/login", "WS", "POST /api/accounts/switch"}},
      {"no current account, no switch",
       {},
       "",
       false,
       CoreError::live_account_guard("unknown", std::nullopt),
       {"GET /", "POST /api/auth/login", "WS"}},
      {"live allowed",
       {{"LIVE-1", false}},
       "LIVE-1",
       true,
       std::nullopt,
       {"GET /", "POST /api/auth/login", "WS", "POST /api/accounts/switch"}},
      {"nothing current, live allowed",
       {},
       "",
       true,
       std::nullopt,
       {"GET /", "POST /api/auth/login", "WS"}},
  };
  for (const auto& t : cases) {
    DxTradeFakeSetup setup;
    setup.accounts = t.accounts;
    setup.current_account = t.current;
    Connecting c(false, setup);
    c.config.account.allow_live = t.allow_live;
    auto connected = c.connect();
    EXPECT_EQ(c.road(), t.road) << t.name;
    if (t.error) {
      ASSERT_FALSE(connected) << t.name;
      EXPECT_EQ(connected.error(), *t.error) << t.name;
    } else {
      ASSERT_TRUE(connected) << t.name << ": " << connected.error().display();
      const auto traded = session_of(*connected).trading_account();
      if (t.current.empty()) {
        EXPECT_FALSE(traded) << t.name;
      } else {
        EXPECT_EQ(traded, t.current) << t.name;
      }
    }
  }
}

// A login answer that announces 4000 bytes and sends 100, then closes or
// falls silent.
FakeResponse cut_short(bool silent) {
  FakeResponse answer =
      FakeResponse::json(200, R"({"loginInfoTO":{"successful":true}})" + std::string(3966, ' '));
  answer.cut_body_after = 100;
  answer.hold_open = silent;
  return answer;
}

TEST(Connect, LoginFailures) {
  const struct {
    const char* name;
    FakeResponse answer;
    CoreErrorKind kind;
    std::string text_start;
  } cases[] = {
      {"refused", FakeResponse::json(200, R"({"loginInfoTO":{"successful":false,"why":"x"}})"),
       CoreErrorKind::Login,
       "Login failed: {\n  \"loginInfoTO\": {\n    \"successful\": false,\n    \"why\": \"x\"\n  "
       "}\n}"},
      {"successful as text", FakeResponse::json(200, R"({"loginInfoTO":{"successful":"true"}})"),
       CoreErrorKind::Login, "Login failed: {"},
      {"html page", FakeResponse::text(200, "<html>login</html>"), CoreErrorKind::Io,
       "Failed to read JSON: "},
      {"json with junk", FakeResponse::json(200, R"({"loginInfoTO":{"successful":true}} x)"),
       CoreErrorKind::Io, "Failed to read JSON: "},
      {"unauthorized", FakeResponse::text(401, "Unauthorized"), CoreErrorKind::Http, "HTTP 401: "},
      {"cut short", cut_short(false), CoreErrorKind::Io, "Failed to read JSON: "},
      // Only a read that times out keeps its own words.
      {"timed out", cut_short(true), CoreErrorKind::Io, "Operation timed out"},
  };
  for (const auto& t : cases) {
    Connecting c(false);
    // Bounds every transfer, answered ones too (only one case waits it out).
    c.settings.answer_timeout = 2s;
    const FakeResponse answer = t.answer;
    c.dx.platform.route("POST", "/api/auth/login",
                        [answer](const RecordedRequest&) { return answer; });
    auto connected = c.connect();
    ASSERT_FALSE(connected) << t.name;
    EXPECT_EQ(connected.error().kind(), t.kind) << t.name;
    EXPECT_TRUE(connected.error().text().starts_with(t.text_start))
        << t.name << ": " << connected.error().text();
    EXPECT_EQ(c.road(), (std::vector<std::string>{"GET /", "POST /api/auth/login"})) << t.name;
  }
  Connecting unauthorized(false);
  unauthorized.dx.platform.route("POST", "/api/auth/login", [](const RecordedRequest&) {
    return FakeResponse::text(401, "Unauthorized");
  });
  EXPECT_EQ(
      unauthorized.connect().error().text(),
      "HTTP 401: Unauthorized (from " + unauthorized.dx.platform.base_url() + "/api/auth/login)");
}

TEST(Connect, RefusedLoginNeverShowsThePasswordInAnyForm) {
  // A quote, a backslash and a non-ASCII letter, which JSON writes escaped.
  const std::string password = "pa\"ss\\w\xC3\xB6rd";
  const struct {
    const char* name;
    quendrix::testing::RouteHandler answer;
  } cases[] = {
      {"refusal echoing the body",
       [](const RecordedRequest& request) {
         return FakeResponse::json(
             200, R"({"loginInfoTO":{"successful":false},"echo":)" + request.body + "}");
       }},
      {"401 echoing the body",
       [](const RecordedRequest& request) {
         return FakeResponse::json(401, R"({"error":"bad","sent":)" + request.body + "}");
       }},
      {"refusal quoting the body as text",
       [](const RecordedRequest& request) {
         return FakeResponse::json(200, R"({"loginInfoTO":{"successful":false},"echo":)" +
                                            nlohmann::json(request.body).dump() + "}");
       }},
      {"form-encoded echo",
       [](const RecordedRequest&) {
         return FakeResponse::text(400, "password=pa%22ss%5Cw%C3%B6rd");
       }},
  };
  for (const auto& t : cases) {
    Connecting c(false);
    ASSERT_TRUE(save_credentials(c.store, "trader", password));
    c.dx.platform.route("POST", "/api/auth/login", t.answer);
    auto connected = c.connect();
    ASSERT_FALSE(connected) << t.name;
    const std::string shown = connected.error().display();
    for (const std::string& form : {std::string("pa\\\"ss"), std::string("ss\\\\w"),
                                    std::string("pa%22ss"), std::string("w\xC3\xB6rd"), password}) {
      EXPECT_EQ(shown.find(form), std::string::npos) << t.name << ": " << shown;
    }
    EXPECT_NE(shown.find("***"), std::string::npos) << t.name << ": " << shown;
  }
}

// The text as a JSON string inside JSON text quoted in JSON text.
std::string three_rounds_of_json(const std::string& text) {
  const std::string once = nlohmann::json{{"p", text}}.dump();
  return nlohmann::json{{"b", once}}.dump();
}

// Refusals as web pages and gateways echo the login: entities, script
// escapes, JSON quoted in JSON in JSON, a Basic header, capitals.
TEST(Connect, RefusedLoginNeverShowsThePasswordAsAPageEchoesIt) {
  const std::string password = "pa\"ss\\w0rd-\xC3\xA9>?";
  const struct {
    const char* name;
    FakeResponse answer;
    std::string form;
  } cases[] = {
      {"HTML page, entities", FakeResponse::text(400, "<p>pa&quot;ss\\w0rd&#45;&#xE9;&gt;?</p>"),
       "pa&quot;ss\\w0rd&#45;&#xE9;&gt;?"},
      {"script, \\x escapes",
       FakeResponse::text(400, R"(<script>p="pa\x22ss\x5cw0rd-\xc3\xa9>?"</script>)"),
       R"(pa\x22ss\x5cw0rd-\xc3\xa9>?)"},
      {"JSON in JSON in JSON",
       FakeResponse::json(200, nlohmann::json{{"loginInfoTO", {{"successful", false}}},
                                              {"sent", three_rounds_of_json(password)}}
                                   .dump()),
       R"(ss\\\\\\\\w0rd)"},
      {"Basic header",
       FakeResponse::text(401, "Authorization: Basic dHJhZGVyOnBhInNzXHcwcmQtw6k+Pw=="),
       "dHJhZGVyOnBhInNzXHcwcmQtw6k+Pw"},
      {"URL-safe base64 of the password",
       FakeResponse::json(200,
                          R"({"loginInfoTO":{"successful":false,"p":"cGEic3NcdzByZC3DqT4_"}})"),
       "cGEic3NcdzByZC3DqT4_"},
      {"upper-cased",
       FakeResponse::json(200,
                          R"({"loginInfoTO":{"successful":false,"why":"PA\"SS\\W0RD-\u00c9>?"}})"),
       R"(PA\"SS\\W0RD-)"},
  };
  for (const auto& t : cases) {
    Connecting c(false);
    ASSERT_TRUE(save_credentials(c.store, "trader", password));
    const FakeResponse answer = t.answer;
    c.dx.platform.route("POST", "/api/auth/login",
                        [answer](const RecordedRequest&) { return answer; });
    auto connected = c.connect();
    ASSERT_FALSE(connected) << t.name;
    const std::string shown = connected.error().display();
    EXPECT_EQ(shown.find(t.form), std::string::npos) << t.name << ": " << shown;
    EXPECT_NE(shown.find("***"), std::string::npos) << t.name << ": " << shown;
  }
}

// The address of an answer is shown in its error: a session id in its path,
// the password in its query, or both in a redirect the agent refuses.
TEST(Connect, ARedirectedLoginShowsNoSecretOfItsAddress) {
  const std::string password = "pa\"ss\\w\xC3\xB6rd";
  const std::string query = "?reason=1&u=pa%22ss%5Cw%C3%B6rd&U=PA%22SS%5CW%C3%96RD";
  const struct {
    const char* name;
    bool tls;
    std::string location;  // after the platform's own address
    std::string text_start;
  } cases[] = {
      {"to a page that is not there", false, "/api/auth/failed;jsessionid=landing-5e55i0n",
       "HTTP 404: "},
      {"from https to http", true, "/api/auth/failed;jsessionid=landing-5e55i0n",
       "redirect from https to http refused: "},
  };
  for (const auto& t : cases) {
    Connecting c(t.tls);
    ASSERT_TRUE(save_credentials(c.store, "trader", password));
    std::string location = t.location + query;
    if (t.tls) location = "http://127.0.0.1:" + std::to_string(c.dx.platform.port()) + location;
    c.dx.platform.route("POST", "/api/auth/login", [location](const RecordedRequest&) {
      return FakeResponse::redirect(302, location);
    });
    auto connected = c.connect();
    ASSERT_FALSE(connected) << t.name;
    const std::string shown = connected.error().text();
    EXPECT_TRUE(shown.starts_with(t.text_start)) << t.name << ": " << shown;
    EXPECT_NE(shown.find("/api/auth/failed;jsessionid=***?reason=1&u=***&U=***"), std::string::npos)
        << t.name << ": " << shown;
    EXPECT_EQ(shown.find("landing-5e55i0n"), std::string::npos) << t.name << ": " << shown;
  }
}

TEST(Connect, LandingPageFailureAndMissingCredentials) {
  DxTradeFakeSetup setup;
  setup.landing_status = 503;
  Connecting down(false, setup);
  auto connected = down.connect();
  ASSERT_FALSE(connected);
  EXPECT_TRUE(connected.error().text().starts_with("HTTP 503") &&
              connected.error().text().find(down.dx.platform.base_url()) != std::string::npos)
      << connected.error().text();

  Connecting nobody(false);
  keyring::MemoryStore empty;
  auto refused = connect_dxtrade(nobody.config, empty, nobody.settings);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), CoreErrorKind::Config);
  EXPECT_TRUE(refused.error().text().starts_with("Failed to load username from keyring: "));
  EXPECT_TRUE(nobody.dx.platform.requests().empty());
}

TEST(Connect, PageWithoutCsrfTagGoesOnWithAnEmptyToken) {
  Connecting c(false);
  c.dx.platform.route("GET", "/", [](const RecordedRequest&) {
    return FakeResponse::text(200, "<html><meta name='csrf' content='x'></html>");
  });
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  EXPECT_EQ(session_of(*connected).csrf_token(), "");
  EXPECT_EQ(c.dx.requests_to("/api/accounts/switch")[0].header("X-CSRF-Token"), "");
}

TEST(Connect, RedirectedLandingPageKeepsOnlyTheFinalAnswersCookiesAndToken) {
  Connecting c(false);
  c.dx.platform.route("GET", "/", [](const RecordedRequest&) {
    return FakeResponse::redirect(302, "/start").with_cookie("HOP=1; Path=/");
  });
  c.dx.platform.route("GET", "/start", [](const RecordedRequest&) {
    return FakeResponse::text(200, R"(<meta name="csrf" content="after-hop">)")
        .with_cookie("LANDED=yes; Path=/");
  });
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  EXPECT_EQ(session_of(*connected).csrf_token(), "after-hop");
  const CookieJar jar = session_of(*connected).cookies();
  EXPECT_EQ(jar.value("HOP"), std::nullopt);
  EXPECT_EQ(jar.value("LANDED"), "yes");
}

// A local http site that sends its landing page on to https, where a Secure
// session cookie and one for another path are set: the login, back on plain
// http, carries neither.
TEST(Connect, ACookieSetOverHttpsWithSecureNeverGoesOverHttp) {
  Connecting c(false);
  FakePlatform secure(FakePlatformOptions{.tls = true});
  c.settings.root_certificates = secure.ca_pem();
  c.dx.platform.route("GET", "/", [&secure](const RecordedRequest&) {
    return FakeResponse::redirect(301, secure.base_url() + "/");
  });
  secure.route("GET", "/", [](const RecordedRequest&) {
    return FakeResponse::text(200, R"(<meta name="csrf" content="csrf-7f3a9c1e">)")
        .with_cookie("SECURED=https-only-5e55; Secure; Path=/")
        .with_cookie("REPORTS=elsewhere-5e55; Path=/reports")
        .with_cookie("PLAIN=both-ways; Path=/");
  });
  auto connected = c.connect();
  ASSERT_TRUE(connected) << connected.error().display();
  const auto logins = c.dx.requests_to("/api/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  std::string sent;
  for (const std::string& value : logins[0].header_values("Cookie")) sent += value + ";";
  EXPECT_EQ(sent.find("https-only-5e55"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("elsewhere-5e55"), std::string::npos) << sent;
  EXPECT_NE(sent.find("PLAIN=both-ways"), std::string::npos) << sent;
}

TEST(Connect, SwitchPauseIsTakenBeforeTheSecondSnapshot) {
  Connecting c(false);
  c.config.account.id = "PAPER-2";
  c.settings.switch_pause = 300ms;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.connect());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

}  // namespace
}  // namespace quendrix::dxtrade::testing

/*
 * Drives the broker's REST operations against a fake platform and checks what reached the wire.
 * Each test builds a FakeDxTrade, may replace one of its routes with a canned answer, and calls
 * the broker. It then reads the recorded requests by path to check methods, percent-encoded
 * queries, exact JSON bodies and header order. Standard error is captured around single calls, so
 * trace checks see only what that call wrote. Error texts and traces are also checked for masked
 * cookies and tokens and for cut bodies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "session_fixture.h"

namespace quendrix::dxtrade::testing {
namespace {

// The parameter says whether the fake serves over TLS; both runs must put identical requests on
// the wire.
class RestOnTheWire : public ::testing::TestWithParam<bool> {};

TEST_P(RestOnTheWire, EveryRequestKindSendsTheRestHeadersInOrder) {
  FakeDxTrade dx(GetParam());
  auto broker = dx.broker();
  // Seven calls give nine requests: place_order sends a pre-check before the order, and
  // subscribe_quotes sends two PUTs.
  ASSERT_TRUE(broker->place_order("PAPER-1", "AAPL", "BUY", "LIMIT", 1, 150.25, "DAY", {}, {}));
  ASSERT_TRUE(broker->cancel_order("PAPER-1", "101"));
  ASSERT_TRUE(broker->close_position("PAPER-1", "POS-AAPL", "AAPL"));
  ASSERT_TRUE(broker->search_symbols("AA"));
  ASSERT_TRUE(broker->get_instrument("AAPL"));
  ASSERT_TRUE(broker->subscribe_quotes({"AAPL"}));
  ASSERT_TRUE(broker->request_order_history(1000, 2000));

  const std::vector<RecordedRequest> requests = dx.platform.requests();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"POST", "/api/prospectiveMetrics/orders/single"},
      {"POST", "/api/orders/single"},
      {"DELETE", "/api/orders/cancel"},
      {"POST", "/api/positions/close"},
      {"GET", "/api/suggest"},
      {"GET", "/api/instruments/info"},
      {"PUT", "/api/instruments/subscribeInstrumentSymbols"},
      {"PUT", "/api/marketdata"},
      {"POST", "/api/orders/historyToOrders"}};
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, expected[i].first);
    EXPECT_EQ(requests[i].path, expected[i].second);
    // Only POST and PUT count as carrying a body here, so the DELETE and GETs are checked as
    // bodiless.
    const bool has_body = requests[i].method == "POST" || requests[i].method == "PUT";
    expect_wire_order(requests[i], kRestHeaderNames, has_body);
    EXPECT_EQ(requests[i].header("X-CSRF-Token"), kCsrf);
    EXPECT_EQ(requests[i].header("X-Atmosphere-tracking-id"), kTrackingId);
    EXPECT_EQ(requests[i].header("Origin"), dx.platform.base_url());
    EXPECT_EQ(requests[i].header("Referer"), dx.platform.base_url() + "/");
    // front() takes the first Cookie header, which must start with the session cookie; a second
    // one may follow.
    EXPECT_EQ(requests[i].header_values("Cookie").front(),
              std::string("JSESSIONID=") + kSessionCookie);
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, RestOnTheWire, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// SELL 3 shows in the body as quantity -3, and the limit price keeps its .0. The requestId is
// gwt-uid-, four digits with no leading zero, a dash and the tracking id.
TEST(PlaceOrder, PreChecksThenOrdersWithTheSameBodyAndTraces) {
  FakeDxTrade dx(false);
  auto broker = dx.broker("PAPER-1");
  ::testing::internal::CaptureStderr();
  const auto placed =
      broker->place_order("PAPER-1", "AAPL", "SELL", "LIMIT", 3, 150.0, "GTC", {}, {});
  const std::string traces = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_EQ(*placed, R"({"orderId":"101","status":"WORKING"})");

  const auto precheck = dx.requests_to("/api/prospectiveMetrics/orders/single");
  const auto order = dx.requests_to("/api/orders/single");
  ASSERT_EQ(precheck.size(), 1u);
  ASSERT_EQ(order.size(), 1u);
  // The pre-check and the order carry the same body byte for byte, so the requestId is made once
  // per order.
  EXPECT_EQ(precheck[0].body, order[0].body);
  const std::regex body_form(
      R"(\{"accountId":"PAPER-1","directExchange":false,"legs":\[\{"positionEffect":"OPENING",)"
      R"("ratioQuantity":1,"symbol":"AAPL"\}\],"limitPrice":150\.0,"orderSide":"SELL",)"
      R"("orderType":"LIMIT","quantity":-3,"requestId":"gwt-uid-[1-9][0-9]{3}-)" +
      std::string(kTrackingId) + R"(","timeInForce":"GTC"\})");
  EXPECT_TRUE(std::regex_match(order[0].body, body_form)) << order[0].body;

  const std::string base = dx.platform.base_url();
  EXPECT_NE(traces.find("[order] payload: " + order[0].body + "\n"), std::string::npos) << traces;
  EXPECT_NE(
      traces.find("[order] POST " + base + "/api/prospectiveMetrics/orders/single (pre-check)\n"),
      std::string::npos);
  EXPECT_NE(traces.find("[order] pre-check response: {\"margin\""), std::string::npos) << traces;
  EXPECT_NE(traces.find("[order] POST " + base + "/api/orders/single (order)\n"),
            std::string::npos);
  // Neither the session cookie nor the CSRF token may appear anywhere in the traces.
  EXPECT_EQ(traces.find(kSessionCookie), std::string::npos);
  EXPECT_EQ(traces.find(kCsrf), std::string::npos);
}

// A pre-check answered 500 is only traced and the order still goes out. The order's 422 becomes
// the result, with its body and the full URL in the display text.
TEST(PlaceOrder, FailedPreCheckStillOrdersAndAFailedOrderIsTheHttpError) {
  FakeDxTrade dx(false);
  dx.platform.route("POST", "/api/prospectiveMetrics/orders/single",
                    [](const RecordedRequest&) { return FakeResponse::text(500, "down"); });
  dx.platform.route("POST", "/api/orders/single", [](const RecordedRequest&) {
    return FakeResponse::json(422, R"({"message":"Insufficient funds"})");
  });
  auto broker = dx.broker();
  ::testing::internal::CaptureStderr();
  const auto placed =
      broker->place_order("PAPER-1", "AAPL", "BUY", "MARKET", 1, 150.0, "DAY", {}, {});
  const std::string traces = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().display(),
            "HTTP error: HTTP 422: {\"message\":\"Insufficient funds\"} (from " +
                dx.platform.base_url() + "/api/orders/single)");
  EXPECT_NE(traces.find("[order] pre-check failed (continuing): HTTP 500"), std::string::npos)
      << traces;
  EXPECT_EQ(dx.requests_to("/api/orders/single").size(), 1u);
  // A MARKET order sends no limitPrice, although 150.0 was passed.
  EXPECT_EQ(dx.requests_to("/api/orders/single")[0].body.find("limitPrice"), std::string::npos);
}

// A pre-check answer holding a title change, screen clears and a line break
// reaches standard error as one line that shows them as text.
TEST(PlaceOrder, APreCheckAnswerReachesStandardErrorAsOneVisibleLine) {
  FakeDxTrade dx(false);
  dx.platform.route("POST", "/api/prospectiveMetrics/orders/single", [](const RecordedRequest&) {
    // The answer holds ESC, BEL and a CR LF pair inside the JSON text.
    return FakeResponse::json(200, "{\"margin\":\"\x1B]0;peer-title\x07\x1B[2J\",\r\n\"n\":1}");
  });
  auto broker = dx.broker();
  ::testing::internal::CaptureStderr();
  // The fake refuses the order itself once its own pre-check is bypassed.
  (void)broker->place_order("PAPER-1", "AAPL", "BUY", "MARKET", 1, {}, "DAY", {}, {});
  const std::string traces = ::testing::internal::GetCapturedStderr();
  // ESC shows as ^[ and BEL as ^G, and the CR LF pair becomes one space, so the answer stays one
  // trace line followed by the order's POST line.
  EXPECT_NE(traces.find("\n[order] pre-check response: {\"margin\":\"^[]0;peer-title^G^[[2J\", "
                        "\"n\":1}\n[order] POST "),
            std::string::npos)
      << traces;
  // No raw ESC, BEL or CR survives anywhere in what was written.
  EXPECT_EQ(traces.find_first_of("\x1B\x07\r"), std::string::npos) << traces;
}

// The second broker is built for an account named with a space and an ampersand; the fake answers
// its cancel as not found, an Http error.
TEST(CancelOrder, EncodesBothQueryValues) {
  FakeDxTrade dx(false);
  ASSERT_TRUE(dx.broker()->place_order("PAPER-1", "AAPL", "BUY", "LIMIT", 1, 1.0, "DAY", {}, {}));
  EXPECT_TRUE(dx.broker()->cancel_order("PAPER-1", "101"));
  const auto not_found = dx.broker("P 1&x")->cancel_order("P 1&x", "a b&c");
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error().kind(), CoreErrorKind::Http);
  const auto cancels = dx.requests_to("/api/orders/cancel");
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(cancels[0].query, "accountId=PAPER-1&orderChainId=101");
  // Both query values are encoded: the space as %20 and & as %26, so the & cannot split the query.
  EXPECT_EQ(cancels[1].query, "accountId=P%201%26x&orderChainId=a%20b%26c");
  // A cancel sends its data only in the query.
  EXPECT_TRUE(cancels[1].body.empty());
}

// Each close sends the position key and a requestId of gwt-uid-, four digits and a version-4 UUID
// (the 4 and the 8, 9, a or b are fixed).
TEST(ClosePosition, SendsTheKeyAndAFreshUuidRequestId) {
  FakeDxTrade dx(false);
  ASSERT_TRUE(dx.broker("PAPER-2")->close_position("PAPER-2", "POS-AAPL", "AAPL"));
  // Empty position code and symbol are still sent, as empty strings.
  ASSERT_TRUE(dx.broker("PAPER-1")->close_position("PAPER-1", "", ""));
  const auto closes = dx.requests_to("/api/positions/close");
  ASSERT_EQ(closes.size(), 2u);
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  EXPECT_TRUE(std::regex_match(
      closes[0].body,
      std::regex(R"(\{"positionKey":\{"accountId":"PAPER-2","positionCode":"POS-AAPL",)"
                 R"("symbol":"AAPL"\},"requestId":"gwt-uid-[1-9][0-9]{3}-)" +
                 uuid + R"("\})")))
      << closes[0].body;
  EXPECT_TRUE(
      std::regex_match(closes[1].body, std::regex(R"(\{"positionKey":\{"accountId":"PAPER-1",)"
                                                  R"("positionCode":"","symbol":""\},)"
                                                  R"("requestId":"gwt-uid-[0-9]{4}-)" +
                                                  uuid + R"("\})")))
      << closes[1].body;
}

// The plus is encoded as %2B rather than left to be read as a space, and the numeric-looking id
// comes back as the text "1001".
TEST(SearchSymbols, EncodesTheTextAndReadsIdsAsText) {
  FakeDxTrade dx(false);
  auto broker = dx.broker();
  const auto found = broker->search_symbols("a b&c+");
  ASSERT_TRUE(found) << found.error().display();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].id, "1001");
  EXPECT_EQ((*found)[0].name, "AAPL");
  EXPECT_EQ((*found)[0].description, "Apple Inc. (a b&c+)");
  EXPECT_EQ(dx.requests_to("/api/suggest")[0].query, "text=a%20b%26c%2B");
}

// ok means no error. Unknown keys and a null id are accepted. A null list, HTML or trailing text
// after the JSON becomes an Io error whose text starts with "Failed to read JSON: ".
TEST(Lookups, AnswersThatAreNotTheExpectedJsonAreIoErrors) {
  const struct {
    const char* path;
    const char* answer;
    bool ok;
  } cases[] = {
      {"/api/suggest", R"({"other":1})", true},
      {"/api/suggest", R"({"suggests":[{"id":null,"name":"X"}]})", true},
      {"/api/suggest", R"({"suggests":null})", false},
      {"/api/suggest", "<html>", false},
      {"/api/instruments/info", R"({"symbol":"AAPL","extra":[1]})", true},
      {"/api/instruments/info", R"({"symbol":"AAPL"} trailing)", false},
  };
  for (const auto& c : cases) {
    // A fresh fake each case, so a route replaced in one case never answers another.
    FakeDxTrade dx(false);
    // Copied into a std::string that the route lambda owns by value.
    const std::string answer = c.answer;
    dx.platform.route("GET", c.path,
                      [answer](const RecordedRequest&) { return FakeResponse::json(200, answer); });
    auto broker = dx.broker();
    const bool suggest = std::string_view(c.path) == "/api/suggest";
    std::optional<CoreError> error;
    if (suggest) {
      if (auto found = broker->search_symbols("X"); !found) error = found.error();
    } else {
      if (auto found = broker->get_instrument("X"); !found) error = found.error();
    }
    EXPECT_EQ(!error, c.ok) << c.path << " " << c.answer;
    if (error) {
      EXPECT_EQ(error->kind(), CoreErrorKind::Io);
      EXPECT_TRUE(error->text().starts_with("Failed to read JSON: ")) << error->text();
    }
  }
}

// The query always adds timezoneOffset=-300 and withExDividends=true, and the plus in BRK+B goes
// out as %2B.
TEST(GetInstrument, SendsTheFixedQueryAndReturnsTheRecord) {
  FakeDxTrade dx(false);
  const auto instrument = dx.broker()->get_instrument("BRK+B");
  ASSERT_TRUE(instrument) << instrument.error().display();
  EXPECT_EQ(instrument->symbol, "BRK+B");
  EXPECT_EQ(instrument->id, "1001");
  EXPECT_EQ(dx.requests_to("/api/instruments/info")[0].query,
            "symbol=BRK%2BB&timezoneOffset=-300&withExDividends=true");
}

// An empty symbol list still sends both PUTs with empty arrays. When both answer 503,
// subscribe_quotes still succeeds and writes nothing to standard error.
TEST(SubscribeQuotes, SendsBothPutsAndNeverFails) {
  FakeDxTrade dx(false);
  auto broker = dx.broker();
  ASSERT_TRUE(broker->subscribe_quotes({"AAPL"}));
  ASSERT_TRUE(broker->subscribe_quotes({}));
  const auto instruments = dx.requests_to("/api/instruments/subscribeInstrumentSymbols");
  const auto marketdata = dx.requests_to("/api/marketdata");
  ASSERT_EQ(instruments.size(), 2u);
  ASSERT_EQ(marketdata.size(), 2u);
  EXPECT_EQ(instruments[0].body, R"({"instruments":["AAPL"]})");
  EXPECT_EQ(marketdata[0].body, R"({"symbolsToAdd":["AAPL"],"symbolsToRemove":[]})");
  EXPECT_EQ(instruments[1].body, R"({"instruments":[]})");
  EXPECT_EQ(marketdata[1].body, R"({"symbolsToAdd":[],"symbolsToRemove":[]})");

  for (const char* path : {"/api/instruments/subscribeInstrumentSymbols", "/api/marketdata"})
    dx.platform.route("PUT", path,
                      [](const RecordedRequest&) { return FakeResponse::text(503, ""); });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(broker->subscribe_quotes({"MSFT"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Three marketdata PUTs: the third went out although the instruments PUT before it failed.
  EXPECT_EQ(dx.requests_to("/api/marketdata").size(), 3u);
}

TEST(DebugTraces, SubscriptionsAndHistoryTraceAnswersAndFailures) {
  FakeDxTrade dx(false);
  dx.platform.route("PUT", "/api/instruments/subscribeInstrumentSymbols",
                    [](const RecordedRequest&) {
                      return FakeResponse::text(200, "ok " + std::string(600, 'y'));
                    });
  // With the second argument true this broker traces. The broker in the test above wrote nothing
  // for the same kind of failures.
  auto broker = dx.broker("PAPER-1", true);
  const std::string base = dx.platform.base_url();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(broker->subscribe_quotes({"AAPL"}));
  ASSERT_TRUE(broker->request_order_history(1, 2));
  dx.platform.route("PUT", "/api/marketdata",
                    [](const RecordedRequest&) { return FakeResponse::text(502, "gateway"); });
  dx.platform.route("POST", "/api/orders/historyToOrders",
                    [](const RecordedRequest&) { return FakeResponse::text(500, "boom"); });
  ASSERT_TRUE(broker->subscribe_quotes({"MSFT"}));
  ASSERT_TRUE(broker->request_order_history(3, 4));
  const std::string traces = ::testing::internal::GetCapturedStderr();
  // The subscribe answer is traced cut to 500 characters: "ok " plus 497 of the 600 y's. The
  // default marketdata answer is empty, so its trace ends after the colon.
  const std::string expected[] = {
      "[instruments] PUT " + base +
          R"(/api/instruments/subscribeInstrumentSymbols body={"instruments":["AAPL"]})",
      "[instruments] subscribe response: ok " + std::string(497, 'y') + "\n",
      "[quotes] PUT " + base +
          R"(/api/marketdata body={"symbolsToAdd":["AAPL"],"symbolsToRemove":[]})",
      "[quotes] marketdata subscribe response: \n",
      "[orders] POST " + base + "/api/orders/historyToOrders?from=1&to=2\n",
      "[orders] historyToOrders request accepted\n",
      "[quotes] marketdata subscribe failed: HTTP 502: gateway (from " + base +
          "/api/marketdata)\n",
      "[orders] historyToOrders failed: HTTP 500: boom (from " + base +
          "/api/orders/historyToOrders?from=3&to=4)\n",
  };
  for (const std::string& line : expected) EXPECT_NE(traces.find(line), std::string::npos) << line;
}

// A negative start and a thirteen-digit end go into the query as plain integers, with no exponent
// or grouping.
TEST(RequestOrderHistory, PostsPlainIntegersWithoutBodyAndAlwaysSucceeds) {
  FakeDxTrade dx(false);
  dx.platform.route("POST", "/api/orders/historyToOrders",
                    [](const RecordedRequest&) { return FakeResponse::text(500, "no"); });
  EXPECT_TRUE(dx.broker()->request_order_history(-86400000, 1765000000000));
  const auto history = dx.requests_to("/api/orders/historyToOrders");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].query, "from=-86400000&to=1765000000000");
  EXPECT_TRUE(history[0].body.empty());
  // As browsers send a POST without a body; some servers refuse it otherwise.
  EXPECT_EQ(history[0].header("Content-Length"), "0");
}

// An accepted switch stores the answer's cookie, but trading_account refuses until a pushed
// AccountSwitched naming the new account is followed.
TEST(SetAccount, AcceptedSwitchStoresCookiesAndTradesOnceThePushesShowTheNewAccount) {
  FakeDxTrade dx(false);
  auto broker = dx.broker("PAPER-1");
  ASSERT_TRUE(broker->set_account("PAPER-2"));
  EXPECT_EQ(broker->trading_account(), std::unexpected(switching_refusal("PAPER-2")));
  EXPECT_EQ(broker->cookies().value("ACCT"), "PAPER-2");
  const auto switches = dx.requests_to("/api/accounts/switch");
  ASSERT_EQ(switches.size(), 1u);
  // The switch uses the REST list without X-Atmosphere-tracking-id, and goes out with no body and
  // Content-Length 0.
  expect_wire_order(
      switches[0],
      {"Content-Type", "Accept", "Accept-Language", "Accept-Encoding", "X-Requested-With",
       "X-CSRF-Token", "Sec-CH-UA", "Sec-CH-UA-Mobile", "Sec-CH-UA-Platform", "Sec-Fetch-Dest",
       "Sec-Fetch-Mode", "Sec-Fetch-Site", "Origin", "Referer", "Cookie"},
      true);
  EXPECT_EQ(switches[0].header("Content-Length"), "0");
  (void)dx.trading->follow(StateEvent::AccountSwitched{"PAPER-2"});
  const auto placed = broker->place_order("PAPER-2", "AAPL", "BUY", "MARKET", 1, {}, "DAY", {}, {});
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_NE(dx.requests_to("/api/orders/single")[0].body.find(R"("accountId":"PAPER-2")"),
            std::string::npos);
  const auto later = dx.requests_to("/api/orders/single")[0].header_values("Cookie").front();
  // The cookie stored from the switch answer goes out with later requests.
  EXPECT_NE(later.find("ACCT=PAPER-2"), std::string::npos) << later;
}

// A 403 refusal is an Http error and the old account stays current. A cookie set by the refusing
// answer is still stored, and the account id is encoded in the query.
TEST(SetAccount, RefusedSwitchIsAnErrorAndKeepsTheOldAccount) {
  DxTradeFakeSetup setup;
  setup.refused_switches = {"LIVE 9&x"};
  FakeDxTrade dx(false, setup);
  auto broker = dx.broker("PAPER-1");
  ::testing::internal::CaptureStderr();
  const auto switched = broker->set_account("LIVE 9&x");
  const std::string traces = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(switched);
  EXPECT_EQ(switched.error().kind(), CoreErrorKind::Http);
  EXPECT_TRUE(switched.error().text().starts_with("HTTP 403"));
  EXPECT_EQ(broker->trading_account(), "PAPER-1");
  EXPECT_EQ(broker->cookies().value("SWITCHREF"), "refused-LIVE 9&x");
  EXPECT_EQ(dx.requests_to("/api/accounts/switch")[0].query, "accountId=LIVE%209%26x");
  // The 403 trace names the raw account id and starts the answer body.
  EXPECT_NE(traces.find("[auth] switch_account got 403 for account LIVE 9&x: {\"errorCode\""),
            std::string::npos)
      << traces;
}

// The fake is destroyed at the end of the block, so nothing answers the switch. The jar keeps only
// the session cookie and the account stays PAPER-1.
TEST(SetAccount, NoAnswerIsAnHttpErrorAndLeavesTheJar) {
  std::string base;
  std::shared_ptr<DxTradeBroker> broker;
  {
    FakeDxTrade gone(false);
    broker = gone.broker("PAPER-1");
  }
  const auto switched = broker->set_account("PAPER-2");
  ASSERT_FALSE(switched);
  EXPECT_EQ(switched.error().kind(), CoreErrorKind::Http);
  EXPECT_EQ(broker->cookies().pairs(),
            (std::vector<std::pair<std::string, std::string>>{{"JSESSIONID", kSessionCookie}}));
  EXPECT_EQ(broker->trading_account(), "PAPER-1");
}

// The page echoes the Cookie and CSRF headers. The display masks cookie values as *** and hides
// the token, and it cuts the body to exactly 500 characters between the status prefix and the URL
// suffix.
TEST(ErrorBodies, SecretsAreMaskedAndLongBodiesCut) {
  FakeDxTrade dx(false);
  dx.platform.route("DELETE", "/api/orders/cancel", [](const RecordedRequest& request) {
    // An error page that echoes the request's headers, then a long tail.
    std::string page = "Bad request. Cookie: " + request.header("Cookie").value_or("") +
                       " token=" + request.header("X-CSRF-Token").value_or("") + " ";
    page += std::string(2000, 'x');
    return FakeResponse::text(400, page);
  });
  const auto cancelled = dx.broker()->cancel_order("PAPER-1", "1");
  ASSERT_FALSE(cancelled);
  const std::string shown = cancelled.error().display();
  EXPECT_EQ(shown.find(kSessionCookie), std::string::npos) << shown;
  EXPECT_EQ(shown.find(kCsrf), std::string::npos) << shown;
  EXPECT_NE(shown.find("Cookie: JSESSIONID=***"), std::string::npos) << shown;
  const std::string prefix = "HTTP error: HTTP 400: ";
  const std::string suffix =
      " (from " + dx.platform.base_url() + "/api/orders/cancel?accountId=PAPER-1&orderChainId=1)";
  ASSERT_TRUE(shown.starts_with(prefix)) << shown;
  ASSERT_TRUE(shown.ends_with(suffix)) << shown;
  EXPECT_EQ(shown.size() - prefix.size() - suffix.size(), 500u);
}

// A redirect's target is masked like a body: both the jsessionid path parameter and the t query
// value read ***.
TEST(ErrorBodies, TheAddressOfAnAnswerIsMaskedAsItsBodyIs) {
  FakeDxTrade dx(false);
  dx.platform.route("POST", "/api/orders/single", [](const RecordedRequest&) {
    return FakeResponse::redirect(
        302, std::string("/api/orders/rejected;jsessionid=") + kSessionCookie + "?t=" + kCsrf);
  });
  const auto placed =
      dx.broker()->place_order("PAPER-1", "AAPL", "BUY", "MARKET", 1, {}, "DAY", {}, {});
  ASSERT_FALSE(placed);
  const std::string shown = placed.error().text();
  EXPECT_TRUE(shown.ends_with("(from " + dx.platform.base_url() +
                              "/api/orders/rejected;jsessionid=***?t=***)"))
      << shown;
  EXPECT_EQ(shown.find(kSessionCookie), std::string::npos) << shown;
}

// The platform carries out each order, cancel and close, then cuts the
// connection (reused from the request before) before any byte of the answer.
TEST(TradingRequests, ALostAnswerIsNeverResentAndSaysWhereToLook) {
  const struct {
    const char* name;
    const char* path;
    std::function<Result<std::string>(DxTradeBroker&)> send;
    std::string text;
  } cases[] = {
      {"order", "/api/orders/single",
       [](DxTradeBroker& b) {
         return b.place_order("PAPER-1", "EURUSD", "BUY", "LIMIT", 1000, 1.0512, "DAY", {}, {});
       },
       "No answer to the order \u2014 check the orders table before sending it again"},
      {"cancel", "/api/orders/cancel",
       [](DxTradeBroker& b) { return b.cancel_order("PAPER-1", "101"); },
       "No answer to the cancel \u2014 check the orders table before sending it again"},
      {"close", "/api/positions/close",
       [](DxTradeBroker& b) { return b.close_position("PAPER-1", "POS-AAPL", "AAPL"); },
       "No answer to the close \u2014 check the positions table before sending it again"},
  };
  for (const bool tls : {false, true}) {
    for (const auto& t : cases) {
      SCOPED_TRACE(std::string(t.name) + (tls ? " over TLS" : ""));
      DxTradeFakeSetup setup;
      setup.cut_trading_answers = true;
      FakeDxTrade dx(tls, setup);
      auto broker = dx.broker();
      // An order to cancel, answered, and a read that leaves an idle connection.
      if (std::string_view(t.name) == "cancel") {
        // For the cancel, cuts are turned off long enough to place order 101, which the cancel
        // then targets.
        dx.fake.set_cut_trading_answers(false);
        ASSERT_TRUE(broker->place_order("PAPER-1", "AAPL", "BUY", "LIMIT", 1, 1.0, "DAY", {}, {}));
        dx.fake.set_cut_trading_answers(true);
      }
      // An answered read that leaves an idle connection for the trading request to reuse.
      ASSERT_TRUE(broker->search_symbols("AA"));
      ::testing::internal::CaptureStderr();
      const auto sent = t.send(*broker);
      (void)::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(sent);
      EXPECT_EQ(sent.error().text(), t.text);
      EXPECT_EQ(dx.requests_to(t.path).size(), 1u);
    }
  }
}

// What the platform saw of the request's cookies, both Cookie headers.
std::string cookies_seen(const RecordedRequest& request) {
  std::string seen;
  for (const std::string& value : request.header_values("Cookie")) seen += "[" + value + "]";
  return seen;
}

// The ROT cookie comes from an answer and lives only in the agent's store, yet it is masked like
// the session cookie. In the trace, sessionToken is masked though no store holds its value, so the
// masking goes by the field, not by a known value.
TEST(ErrorBodies, CookiesOfTheAgentsOwnStoreAreMaskedToo) {
  FakeDxTrade dx(false);
  // A REST answer sets a cookie that only the agent's own store keeps.
  dx.platform.route("GET", "/api/suggest", [](const RecordedRequest&) {
    return FakeResponse::json(200, R"({"suggests":[]})")
        .with_cookie("ROT=rotated-secret-123; Path=/");
  });
  dx.platform.route("DELETE", "/api/orders/cancel", [](const RecordedRequest& request) {
    return FakeResponse::text(500, "seen " + cookies_seen(request));
  });
  dx.platform.route(
      "POST", "/api/prospectiveMetrics/orders/single", [](const RecordedRequest& request) {
        return FakeResponse::json(200, R"({"seen":")" + cookies_seen(request) +
                                           R"(","sessionToken":"never-set-anywhere"})");
      });
  auto broker = dx.broker();
  ASSERT_TRUE(broker->search_symbols("AA"));
  const auto cancelled = broker->cancel_order("PAPER-1", "1");
  ASSERT_FALSE(cancelled);
  EXPECT_NE(cancelled.error().text().find("seen [JSESSIONID=***][ROT=***] (from "),
            std::string::npos)
      << cancelled.error().text();
  ::testing::internal::CaptureStderr();
  (void)broker->place_order("PAPER-1", "AAPL", "BUY", "MARKET", 1, {}, "DAY", {}, {});
  const std::string traces = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      traces.find(
          R"([order] pre-check response: {"seen":"[JSESSIONID=***][ROT=***]","sessionToken":"***"})"),
      std::string::npos)
      << traces;
}

// The switch answer sets 6,000 cookies. The jar keeps kMaxCookies of them, the newest: c5999 is
// held and c0 dropped.
TEST(SetAccount, ACookieFloodLeavesTheNextRequestSmall) {
  FakeDxTrade dx(false);
  dx.platform.route("POST", "/api/accounts/switch", [](const RecordedRequest&) {
    FakeResponse flood = FakeResponse::text(200, "");
    // 200 kB of headers: more would pass the client's limit for a header
    // block (300 kB), which fails the request instead.
    for (int i = 0; i < 6'000; ++i)
      flood.with_cookie("c" + std::to_string(i) + "=v" + std::to_string(i) + "; Path=/");
    return flood;
  });
  auto broker = dx.broker();
  const auto switched = broker->set_account("PAPER-2");
  ASSERT_TRUE(switched) << switched.error().display();
  EXPECT_EQ(broker->cookies().size(), CookieJar::kMaxCookies);
  EXPECT_EQ(broker->cookies().value("c5999"), "v5999");
  EXPECT_EQ(broker->cookies().value("c0"), std::nullopt);
  ASSERT_TRUE(broker->search_symbols("AA"));
  const std::string sent = cookies_seen(dx.requests_to("/api/suggest").back());
  // Both stores keep the newest 180, a few kilobytes where 6,000 cookies
  // would be sixty.
  EXPECT_LT(sent.size(), 8u * 1024) << sent.size();
  EXPECT_NE(sent.find("c5999=v5999"), std::string::npos);
}

// The name is fixed, the lists are empty because the broker does not list positions or orders, and
// disconnect can run twice; none of these sends a request.
TEST(BrokerBasics, NameListsAndDisconnectSendNothing) {
  FakeDxTrade dx(false);
  auto broker = dx.broker();
  EXPECT_EQ(broker->name(), "dxtrade");
  // The platform only pushes them: the empty lists below say nothing.
  EXPECT_FALSE(broker->lists_positions_and_orders());
  EXPECT_EQ(broker->positions(ListDeadline::max()), std::vector<Position>{});
  EXPECT_EQ(broker->open_orders(ListDeadline::max()), std::vector<Order>{});
  broker->disconnect();
  broker->disconnect();
  EXPECT_TRUE(dx.platform.requests().empty());
}

}  // namespace
}  // namespace quendrix::dxtrade::testing

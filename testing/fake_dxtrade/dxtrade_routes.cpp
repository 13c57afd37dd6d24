/*
 * Emulates a DXtrade web platform on a FakePlatform. DxTradeFake registers HTTP routes for the
 * landing page, login, account switch, order pre-check and placement, cancel, close, symbol
 * lookup, market data and order history, and they all share one State. Pushed messages are JSON
 * envelopes with a length prefix. The snapshot for the current account becomes the push script and
 * is pushed anew on each accepted switch, while order, quote and state changes are pushed to open
 * connections. An order is accepted only right after a pre-check of the identical body.
 * DxTradeFakeSetup turns on failure modes such as echoed passwords and cookies, delays, dropped
 * answers and margin refusals.
 */
#include "fake_dxtrade/dxtrade_routes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/upper_case.h"
#include "text/utf8.h"

namespace quendrix::testing {
namespace {

using nlohmann::json;

// An accepted order keeps its id from next_order_id, the account named in its body and the body
// itself for order_json. The routes move its status to FILLED or CANCELLED.
struct PlacedOrder {
  std::string id;
  std::string account;
  json request;
  std::string status = "WORKING";
};

json account_json(const FakeAccount& account) {
  json entry = {{"id", account.id},
                {"accountCode", account.id},
                {"cashType", "MARGIN"},
                {"currency", "USD"},
                {"tradeAssetTypes", json::array({"EQUITY"})}};
  // paperMoney is left out when the setup leaves paper_money unset, so the client sees some
  // accounts with no paper flag.
  if (account.paper_money) entry["paperMoney"] = *account.paper_money;
  return entry;
}

std::string envelope(std::string_view type, const json& account_id, json body) {
  return json{{"type", type}, {"accountId", account_id}, {"body", std::move(body)}}.dump();
}

std::int64_t now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

json order_json(const PlacedOrder& order) {
  const json& request = order.request;
  json pushed = {{"account", order.account},
                 {"orderId", order.id},
                 {"orderChainId", order.id},
                 {"status", order.status},
                 {"type", request.value("orderType", "")},
                 {"timeInForce", request.value("timeInForce", "")},
                 {"createdTime", now_millis()},
                 {"modifiedTime", now_millis()}};
  // The instrument is the first leg's symbol; a body without a non-empty legs array pushes no
  // instrument.
  if (request.contains("legs") && request["legs"].is_array() && !request["legs"].empty())
    pushed["instrument"] = request["legs"][0].value("symbol", "");
  if (request.contains("quantity") && request["quantity"].is_number()) {
    const double quantity = request["quantity"].get<double>();
    // Quantity is pushed unsigned, with all of it remaining and none filled: a request quantity of
    // -5 shows as 5. The side comes only from orderSide.
    pushed["quantity"] = quantity < 0 ? -quantity : quantity;
    pushed["remainingQuantity"] = pushed["quantity"];
    pushed["filledQuantity"] = 0;
  }
  pushed["side"] = request.value("orderSide", "");
  if (request.contains("limitPrice")) pushed["limitPrice"] = request["limitPrice"];
  return pushed;
}

// Answers a JSON body that the fake's state cannot be read from.
FakeResponse bad_request(std::string_view why) {
  return FakeResponse::json(400, json{{"errorCode", "BAD_REQUEST"}, {"message", why}}.dump());
}

std::optional<json> parse_body(const std::string& body) {
  // With no callback and exceptions off, bad JSON yields a discarded value instead of throwing.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The raw value of `key` in a query text (no decoding).
std::string query_value(const std::string& query, std::string_view key) {
  std::size_t at = 0;
  while (at <= query.size()) {
    // find returns npos when no '&' remains; min clamps that to the end of the query.
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string_view pair(query.data() + at, end - at);
    // Only the whole key followed by '=' matches. For key accountId, the query
    // a=1&accountId=4411003 gives 4411003, and a pair accountIdX=1 is skipped. A missing key gives
    // an empty string.
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
      return std::string(pair.substr(key.size() + 1));
    at = end + 1;
  }
  return {};
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The RFC 3986 unreserved characters pass through. Every other byte, including each byte of a
    // UTF-8 sequence, becomes %HH in capitals: a space gives %20.
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned byte = 0;
    // A '%' needs two characters after it. A '%' at or near the end, or one followed by non-hex
    // digits such as %4G, is copied as it is, and '+' is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size()) {
      const char* digits = text.data() + i + 1;
      const auto [end, ec] = std::from_chars(digits, digits + 2, byte, 16);
      if (ec == std::errc{} && end == digits + 2) {
        decoded += static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

}  // namespace

// The prefix is the envelope's byte length and a bar: {} becomes 2|{}.
std::string push_frame(const std::string& envelope_json) {
  return std::to_string(envelope_json.size()) + "|" + envelope_json;
}

std::vector<std::string> snapshot_frames(const DxTradeFakeSetup& setup,
                                         const std::string& current_account) {
  std::vector<std::string> frames;
  // A tracking id goes out first as its own frame, with a trailing bar: id abc gives 3|abc|.
  if (!setup.tracking_id.empty())
    frames.push_back(std::to_string(setup.tracking_id.size()) + "|" + setup.tracking_id + "|");
  json available = json::array();
  json current = nullptr;
  for (const FakeAccount& account : setup.accounts) {
    available.push_back(account_json(account));
    // current stays null when no listed account has current_account's id, including when that id
    // is empty.
    if (account.id == current_account) current = account_json(account);
  }
  frames.push_back(push_frame(envelope(
      "ACCOUNTS", nullptr, {{"currentAccount", current}, {"availableAccounts", available}})));
  // With no current account only the account list is sent, with no metrics, positions, orders or
  // instruments.
  if (current_account.empty()) return frames;
  // Equity shows which account is current: the first listed account reports 100250.5, any other
  // 50125.25.
  const bool first_account = !setup.accounts.empty() && setup.accounts[0].id == current_account;
  frames.push_back(push_frame(envelope("ACCOUNT_METRICS", current_account,
                                       {{"allMetrics",
                                         {{"equity", first_account ? 100250.5 : 50125.25},
                                          {"availableFunds", 80000.0},
                                          {"stockBuyingPower", 160000.0},
                                          {"openPl", 250.5},
                                          {"dayClosedPl", -12.25},
                                          {"initialMargin", 20000.0}}}})));
  frames.push_back(push_frame(envelope(
      "POSITIONS", current_account,
      json::array({{{"uid", "POS-AAPL"},
                    {"accountId", current_account},
                    {"positionKey", {{"instrumentId", 1001}, {"positionCode", "POS-AAPL"}}},
                    {"quantity", 10},
                    {"cost", 1500.0},
                    {"costBasis", 150.0},
                    {"symbol", "AAPL"}}}))));
  frames.push_back(push_frame(envelope("ORDERS", current_account,
                                       json::array({{{"orderId", "9001"},
                                                     {"orderChainId", "9001"},
                                                     {"type", "LIMIT"},
                                                     {"instrument", "MSFT"},
                                                     {"status", "WORKING"},
                                                     {"quantity", 5},
                                                     {"remainingQuantity", 5},
                                                     {"limitPrice", 300.0},
                                                     {"timeInForce", "GTC"},
                                                     {"createdTime", 1765000000000}}}))));
  frames.push_back(push_frame(envelope("INSTRUMENTS", nullptr,
                                       json::array({{{"id", 1001},
                                                     {"symbol", "AAPL"},
                                                     {"description", "Apple Inc."},
                                                     {"type", "STOCK"},
                                                     {"currency", "USD"},
                                                     {"precision", 2}},
                                                    {{"id", 1002},
                                                     {"symbol", "MSFT"},
                                                     {"description", "Microsoft Corp."},
                                                     {"type", "STOCK"},
                                                     {"currency", "USD"},
                                                     {"precision", 2}}}))));
  return frames;
}

struct DxTradeFake::State {
  DxTradeFakeSetup setup;
  FakePlatform* platform = nullptr;
  mutable std::mutex mutex;
  std::string current_account;
  std::vector<PlacedOrder> orders;
  // The first placed order gets id 101, the next 102, and so on; ids are never reused.
  int next_order_id = 101;
  // An order is taken only after a pre-check of the same body, as the web
  // page always sends one first.
  std::string last_precheck_body;

  // Replaces the platform's push script with the snapshot for the current account, adding a close
  // step when close_after_snapshot is set. This runs at construction and on each accepted switch,
  // so the script follows the current account.
  void script_snapshot() {
    std::vector<PushStep> steps;
    for (std::string& frame : snapshot_frames(setup, current_account))
      steps.push_back(PushStep::text(std::move(frame)));
    if (setup.close_after_snapshot) steps.push_back(PushStep::close());
    platform->set_push_script(std::move(steps));
  }

  // What open push connections get after a switch: the snapshot anew.
  void push_account_state() {
    std::vector<std::string> frames = snapshot_frames(setup, current_account);
    // When a tracking id is set it is the first frame, so erasing that frame leaves only the
    // account frames.
    if (!setup.tracking_id.empty()) frames.erase(frames.begin());
    for (std::string& frame : frames) platform->push(PushStep::text(std::move(frame)));
  }

  // Pushes one ORDERS envelope holding just the given orders, so the placement and cancel routes
  // report only the order that changed.
  void push_orders(const std::vector<PlacedOrder>& orders, const std::string& account) {
    json list = json::array();
    for (const PlacedOrder& order : orders) list.push_back(order_json(order));
    platform->push(PushStep::text(push_frame(envelope("ORDERS", account, list))));
  }
};

namespace {

FakeResponse landing_page(const DxTradeFakeSetup& setup) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Trading</title>"
      "<meta name=\"csrf\" content=\"" +
      setup.csrf_token + "\"></head><body><div id=\"app\"></div></body></html>";
  // landing_status lets a test fail the landing page while it still carries the csrf meta tag and
  // cookies.
  FakeResponse answer = FakeResponse::text(setup.landing_status, std::move(page));
  answer.with_header("Content-Type", "text/html;charset=UTF-8");
  answer.with_cookie("JSESSIONID=landing-5e55i0n; Path=/; HttpOnly");
  answer.with_cookie("DXTFID=f1d0-visitor; Path=/; Max-Age=31536000");
  // flag_cookie is sent only when the setup gives one.
  if (!setup.flag_cookie.empty()) answer.with_cookie(setup.flag_cookie + "; Path=/");
  return answer;
}

// Only ASCII: past it \uXXXX escapes.
std::string ascii_json(const json& value) {
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string refusal_message(const DxTradeFakeSetup& setup, const std::string& password) {
  if (!setup.echo_password) return "Invalid credentials";
  // With echo_password set the password appears twice, raw and percent-encoded: a b gives "a b
  // (a%20b)".
  return "Invalid credentials for password " + password + " (" + percent_encode(password) + ")";
}

std::string hex_digits(std::uint32_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  do {
    // Digits are built from the low nibble up, each inserted at the front, so 255 gives FF. The
    // do-while makes 0 give "0" rather than an empty string.
    digits.insert(digits.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

// Letters and digits as they are, other ASCII as decimal references, the
// rest as hex ones.
std::string html_references(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    // max keeps the step at least one byte, so the loop advances even when the reported length is
    // 0.
    const std::size_t length = std::max<std::size_t>(1, text::utf8_sequence_length(text, at));
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 1 && std::isalnum(byte)) {
      out += text[at];
    } else if (length == 1) {
      // A space becomes &#32;.
      out += "&#" + std::to_string(byte) + ";";
    } else {
      // A multi-byte character becomes a hex reference, so é becomes &#xE9;.
      out += "&#x" + hex_digits(text::decode_code_point(text.substr(at, length))) + ";";
    }
    at += length;
  }
  return out;
}

// Every byte but letters and digits as \xHH.
std::string script_escapes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 16 get a leading zero so that every escape has two digits: a newline gives \x0A
    // and a space gives \x20.
    out += std::isalnum(byte) ? std::string(1, c)
                              : "\\x" + std::string(byte < 16 ? "0" : "") + hex_digits(byte);
  }
  return out;
}

// The password as an error page shows it: in HTML character references, in
// a script's escapes and in capitals.
std::string page_echo(const std::string& password) {
  return "<p>" + html_references(password) + "</p><script>echo('" + script_escapes(password) +
         "')</script>" + text::to_upper_full(password);
}

json refusal_body(const DxTradeFakeSetup& setup, const std::string& password, json body) {
  // The page field is added only with echo_password, holding the password in three forms.
  if (setup.echo_password) body["page"] = page_echo(password);
  return body;
}

FakeResponse refused_login(const DxTradeFakeSetup& setup, const std::string& password) {
  return FakeResponse::json(
      200, ascii_json(refusal_body(
               setup, password,
               {{"loginInfoTO",
                 {{"successful", false}, {"message", refusal_message(setup, password)}}}})));
}

FakeResponse unauthorized_login(const DxTradeFakeSetup& setup, const std::string& password) {
  json body =
      refusal_body(setup, password,
                   {{"errorCode", "UNAUTHORIZED"}, {"message", refusal_message(setup, password)}});
  // The 401 body also carries the password in a field of its own.
  if (setup.echo_password) body["password"] = password;
  return FakeResponse::json(401, ascii_json(body));
}

// Every Cookie header of the request, as an error page might print them.
std::string sent_cookies(const RecordedRequest& request) {
  std::string joined;
  for (const std::string& value : request.header_values("Cookie"))
    joined += (joined.empty() ? "" : " | ") + value;
  return joined;
}

FakeResponse precheck_answer(const DxTradeFakeSetup& setup, const RecordedRequest& request) {
  // A scripted precheck_body is sent verbatim. Otherwise the answer has a fixed margin and
  // commission, and with echo_cookies it also carries the sent cookies.
  if (!setup.precheck_body.empty()) return FakeResponse::json(200, setup.precheck_body);
  // The object is left open so the echo fields can be appended; the closing brace is added on
  // return.
  std::string body = R"({"margin":{"initialMargin":150.25},"commission":1.0)";
  if (setup.echo_cookies) {
    body += R"(,"success":true,"tradingSession":"REGULAR","echo":)" +
            json(sent_cookies(request)).dump();
  }
  return FakeResponse::json(200, body + "}");
}

FakeResponse history_failure(const RecordedRequest& request) {
  return FakeResponse::json(500,
                            json{{"errorCode", "INTERNAL_ERROR"},
                                 {"message", "No history for session " + sent_cookies(request)}}
                                .dump());
}

FakeResponse login_answer(const DxTradeFakeSetup& setup, const RecordedRequest& request) {
  const auto body = parse_body(request.body);
  // A missing username or password reads as empty text.
  if (!body || !body->is_object()) return bad_request("login body is not a JSON object");
  const std::string username = body->value("username", "");
  const std::string password = body->value("password", "");
  // unauthorized_users is checked first, so a listed user gets 401 even with the right password.
  // Any other mismatch gets 200 with successful set to false.
  if (setup.unauthorized_users.contains(username)) return unauthorized_login(setup, password);
  if (username != setup.username || password != setup.password)
    return refused_login(setup, password);
  FakeResponse answer = FakeResponse::json(
      200, json{{"loginInfoTO", {{"successful", true}, {"userLogin", setup.username}}}}.dump());
  // Only a successful login sets this JSESSIONID, whose value differs from the landing page's.
  answer.with_cookie("JSESSIONID=auth-0ff1ce-5e55; Path=/; HttpOnly");
  return answer;
}

}  // namespace

DxTradeFake::DxTradeFake(FakePlatform& platform, DxTradeFakeSetup setup)
    : state_(std::make_shared<State>()) {
  state_->setup = std::move(setup);
  state_->platform = &platform;
  state_->current_account = state_->setup.current_account;
  state_->script_snapshot();
  platform.set_push_deaf(state_->setup.deaf_push);
  // The routes share the state, so it lives as long as the platform serves
  // them even when this handle is dropped (the fake program does).
  const auto with_state = [state = state_](auto handler) {
    // Each handler holds its own copy of the shared_ptr and passes the State to the route's lambda
    // by reference.
    return [state, handler](const RecordedRequest& request) -> FakeResponse {
      return handler(*state, request);
    };
  };

  platform.route("GET", "/", with_state([](State& s, const RecordedRequest&) {
                   return landing_page(s.setup);
                 }));
  platform.route("POST", "/api/auth/login", with_state([](State& s, const RecordedRequest& r) {
                   return login_answer(s.setup, r);
                 }));
  platform.route(
      "POST", "/api/accounts/switch", with_state([](State& s, const RecordedRequest& r) {
        // The account comes percent-decoded from the accountId query parameter. If that parameter
        // is absent, an empty id is made current unless it is refused.
        const std::string account = percent_decode(query_value(r.query, "accountId"));
        std::lock_guard lock(s.mutex);
        // A refused switch leaves the state unchanged, answers 403 and sets a SWITCHREF cookie
        // naming the account.
        if (s.setup.refused_switches.contains(account)) {
          FakeResponse refused = FakeResponse::json(
              403, json{{"errorCode", "FORBIDDEN"}, {"message", "Account not available"}}.dump());
          refused.with_cookie("SWITCHREF=refused-" + account + "; Path=/");
          return refused;
        }
        s.current_account = account;
        // The push script is updated first, so connections made later start on the new account.
        // push_account_state then pushes the same snapshot to connections already open.
        s.script_snapshot();
        s.push_account_state();
        // std::exchange empties after_first_switch, so its frames are pushed on the first accepted
        // switch only.
        for (std::string& frame : std::exchange(s.setup.after_first_switch, {}))
          s.platform->push(PushStep::text(std::move(frame)));
        FakeResponse answer = FakeResponse::text(200, "");
        answer.with_cookie("ACCT=" + account + "; Path=/");
        return answer;
      }));
  platform.route("POST", "/api/prospectiveMetrics/orders/single",
                 with_state([](State& s, const RecordedRequest& r) {
                   if (!parse_body(r.body)) return bad_request("order body is not JSON");
                   std::lock_guard lock(s.mutex);
                   // The exact body text is stored, and placement compares against it byte for
                   // byte.
                   s.last_precheck_body = r.body;
                   return precheck_answer(s.setup, r);
                 }));
  platform.route(
      "POST", "/api/orders/single", with_state([](State& s, const RecordedRequest& r) {
        auto body = parse_body(r.body);
        if (!body || !body->is_object()) return bad_request("order body is not a JSON object");
        std::lock_guard lock(s.mutex);
        // A body that differs from the last pre-check in any way, even in whitespace, gets 409.
        // Clearing the stored body after a match means each pre-check admits one order only.
        if (r.body != s.last_precheck_body) {
          return FakeResponse::json(
              409, R"({"errorCode":"CONFLICT","message":"order without pre-check"})");
        }
        s.last_precheck_body.clear();
        const json quantity = body->value("quantity", json());
        // A margin_quantity of zero or less turns the check off. With it set to 100, a quantity of
        // -150 is refused because its absolute value exceeds 100.
        if (s.setup.margin_quantity > 0 && quantity.is_number() &&
            std::fabs(quantity.get<double>()) > s.setup.margin_quantity) {
          return FakeResponse::json(400, s.setup.margin_refusal);
        }
        // The account comes from the body's accountId; a missing one gives an empty account.
        PlacedOrder order{std::to_string(s.next_order_id++), body->value("accountId", ""), *body};
        s.orders.push_back(order);
        // WORKING is pushed first. When before_fill is set, its steps follow and then the same
        // order as FILLED, all before the answer is returned.
        s.push_orders({order}, order.account);
        if (!s.setup.before_fill.empty()) {
          for (const PushStep& step : s.setup.before_fill) s.platform->push(step);
          s.orders.back().status = "FILLED";
          s.push_orders({s.orders.back()}, order.account);
        }
        // The answer says WORKING even when the order has already been pushed as FILLED.
        FakeResponse answer =
            FakeResponse::json(200, json{{"orderId", order.id}, {"status", "WORKING"}}.dump());
        // The delay and the dropped-answer flag are read under the lock, so
        // set_cut_trading_answers applies from the next answer built.
        answer.delay = s.setup.order_answer_delay;
        answer.drop_unanswered = s.setup.cut_trading_answers;
        return answer;
      }));
  platform.route("DELETE", "/api/orders/cancel", with_state([](State& s, const RecordedRequest& r) {
                   const std::string chain = percent_decode(query_value(r.query, "orderChainId"));
                   std::lock_guard lock(s.mutex);
                   // Cancel compares the chain id with the order id, since each order's chain id
                   // is its id. An order already cancelled matches again and is pushed again, and
                   // an unknown id gets 404.
                   for (PlacedOrder& order : s.orders) {
                     if (order.id != chain) continue;
                     order.status = "CANCELLED";
                     s.push_orders({order}, order.account);
                     FakeResponse answer = FakeResponse::json(
                         200, json{{"orderChainId", chain}, {"status", "CANCELLED"}}.dump());
                     answer.drop_unanswered = s.setup.cut_trading_answers;
                     return answer;
                   }
                   return FakeResponse::json(
                       404, json{{"errorCode", "NOT_FOUND"}, {"orderChainId", chain}}.dump());
                 }));
  platform.route("POST", "/api/positions/close", with_state([](State& s, const RecordedRequest& r) {
                   if (!parse_body(r.body)) return bad_request("close body is not JSON");
                   // The close route changes no state; the lock only guards reading
                   // cut_trading_answers.
                   std::lock_guard lock(s.mutex);
                   FakeResponse answer = FakeResponse::json(200, R"({"status":"ACCEPTED"})");
                   answer.drop_unanswered = s.setup.cut_trading_answers;
                   return answer;
                 }));
  platform.route("GET", "/api/suggest", with_state([](State&, const RecordedRequest& r) {
                   // Every query suggests AAPL with id 1001, echoing the decoded query text in the
                   // description.
                   const std::string text = percent_decode(query_value(r.query, "text"));
                   return FakeResponse::json(
                       200,
                       json{{"suggests", json::array({{{"id", 1001},
                                                       {"name", "AAPL"},
                                                       {"description", "Apple Inc. (" + text + ")"},
                                                       {"type", "STOCK"}}})}}
                           .dump());
                 }));
  platform.route("GET", "/api/instruments/info", with_state([](State&, const RecordedRequest& r) {
                   const std::string symbol = percent_decode(query_value(r.query, "symbol"));
                   // Any symbol gets the same id and figures, with only the symbol echoed back.
                   return FakeResponse::json(200, json{{"id", 1001},
                                                       {"symbol", symbol},
                                                       {"type", "STOCK"},
                                                       {"currency", "USD"},
                                                       {"precision", 2},
                                                       {"lotSize", 1.0},
                                                       {"exDividends", json::array()}}
                                                      .dump());
                 }));
  platform.route(
      "PUT", "/api/instruments/subscribeInstrumentSymbols",
      with_state([](State&, const RecordedRequest&) { return FakeResponse::text(200, ""); }));
  platform.route("PUT", "/api/marketdata", with_state([](State& s, const RecordedRequest& r) {
                   auto body = parse_body(r.body);
                   if (!body || !body->is_object() || !(*body)["symbolsToAdd"].is_array())
                     return bad_request("marketdata body has no symbolsToAdd");
                   json quotes = json::array();
                   // Non-string entries are skipped. A symbol missing from setup.quotes gets the
                   // default setup.quote.
                   for (const json& symbol : (*body)["symbolsToAdd"]) {
                     if (!symbol.is_string()) continue;
                     const auto known = s.setup.quotes.find(symbol.get<std::string>());
                     const FakeQuote quote =
                         known == s.setup.quotes.end() ? s.setup.quote : known->second;
                     quotes.push_back({{"symbol", symbol},
                                       {"bid", quote.bid},
                                       {"ask", quote.ask},
                                       {"markPrice", quote.mark},
                                       {"date", now_millis()}});
                   }
                   // The QUOTE envelope is pushed even when no symbol produced a quote.
                   s.platform->push(PushStep::text(push_frame(envelope("QUOTE", nullptr, quotes))));
                   FakeResponse answer = FakeResponse::text(200, "");
                   if (!s.setup.marketdata_cookie.empty())
                     answer.with_cookie(s.setup.marketdata_cookie + "; Path=/");
                   return answer;
                 }));
  platform.route("POST", "/api/orders/historyToOrders",
                 with_state([](State& s, const RecordedRequest& r) {
                   // With echo_cookies every history request fails with 500, and its message names
                   // the sent cookies.
                   if (s.setup.echo_cookies) return history_failure(r);
                   std::lock_guard lock(s.mutex);
                   std::vector<PlacedOrder> mine;
                   // Only orders placed for the current account are pushed, each with its latest
                   // status. With none, an empty ORDERS list is pushed.
                   for (const PlacedOrder& order : s.orders)
                     if (order.account == s.current_account) mine.push_back(order);
                   s.push_orders(mine, s.current_account);
                   return FakeResponse::text(200, "");
                 }));
}

DxTradeFake::~DxTradeFake() = default;

std::string DxTradeFake::current_account() const {
  std::lock_guard lock(state_->mutex);
  return state_->current_account;
}

std::vector<std::string> DxTradeFake::placed_order_ids() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  for (const PlacedOrder& order : state_->orders) ids.push_back(order.id);
  return ids;
}

// Only answers built after this call see the new flag, since each trading route reads it under the
// same mutex when it answers.
void DxTradeFake::set_cut_trading_answers(bool cut) {
  std::lock_guard lock(state_->mutex);
  state_->setup.cut_trading_answers = cut;
}

}  // namespace quendrix::testing

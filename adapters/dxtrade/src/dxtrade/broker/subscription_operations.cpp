/*
 * Subscribes quotes and asks for order history; the outcome of each request reaches only the debug
 * trace. The symbols are recorded as subscribed first. Then two PUTs go out, one for the
 * instrument subscription and one for market data. A failure is written, masked, when traces are
 * on, but never returned. The order history POST is handled the same way.
 */
#include <fmt/format.h>

#include "diagnostics.h"
#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/session/secret_mask.h"
#include "dxtrade/session/session_http.h"
#include "json/json_writer.h"

namespace quendrix::dxtrade {
namespace {

std::string symbol_array(const std::vector<std::string>& symbols) {
  // Builds a JSON array of strings: the symbols EURUSD and GBP give ["EURUSD","GBP"]. The size
  // test puts a comma before every element but the first, since only the bracket is there before
  // it. No symbols give "[]".
  std::string array = "[";
  for (const std::string& symbol : symbols) {
    if (array.size() > 1) array += ',';
    append_json_string(array, symbol);
  }
  return array + ']';
}

// How one subscription PUT is traced: "{tag} PUT ...", then the answer or
// the failure, each under its own words.
struct PutTrace {
  std::string_view tag;
  std::string_view response_words;
  std::string_view failed_words;
};

}  // namespace

Result<void> DxTradeBroker::subscribe_quotes(const std::vector<std::string>& symbols) {
  // Before the request, as the terminal keeps them before asking.
  subscribed_->add(symbols);
  const std::string array = symbol_array(symbols);
  const auto put = [&](const std::string& url, const std::string& body, const PutTrace& trace) {
    if (debug_traces_) diagnostic("{} PUT {} body={}", trace.tag, url, body);
    const HeaderList headers = build_headers(url);
    const http::Result answer = send_request(agent_, http::Method::Put, url, headers, body);
    // Without traces the answer is never looked at, so neither a status nor a transport failure
    // changes the result.
    if (!debug_traces_) return;
    const SecretMask mask = exchange_mask(headers, agent_, answer);
    if (answer) {
      diagnostic("{} {}: {}", trace.tag, trace.response_words,
                 mask.shown(answer->text().value_or("")));
    } else {
      diagnostic("{} {}: {}", trace.tag, trace.failed_words,
                 shown_http_error(answer.error(), mask).text());
    }
  };
  put(base_url_ + "/api/instruments/subscribeInstrumentSymbols", R"({"instruments":)" + array + "}",
      {"[instruments]", "subscribe response", "subscribe failed"});
  put(base_url_ + "/api/marketdata", R"({"symbolsToAdd":)" + array + R"(,"symbolsToRemove":[]})",
      {"[quotes]", "marketdata subscribe response", "marketdata subscribe failed"});
  // Always success: a failed PUT is only traced, and its symbols stay in the subscribed set.
  return {};
}

Result<void> DxTradeBroker::request_order_history(std::int64_t from_ms, std::int64_t to_ms) {
  const std::string url =
      fmt::format("{}/api/orders/historyToOrders?from={}&to={}", base_url_, from_ms, to_ms);
  if (debug_traces_) diagnostic("[orders] POST {}", url);
  const HeaderList headers = build_headers(url);
  const http::Result answer = send_request(agent_, http::Method::Post, url, headers);
  if (!debug_traces_) return {};
  if (answer) {
    diagnostic("[orders] historyToOrders request accepted");
  } else {
    diagnostic("[orders] historyToOrders failed: {}",
               shown_http_error(answer.error(), exchange_mask(headers, agent_, answer)).text());
  }
  return {};
}

}  // namespace quendrix::dxtrade

/*
 * Holds the session moved in from a successful connect and carries the broker's REST exchanges.
 * Each request gets headers built under the cookie lock, goes out through the session's agent, and
 * has its answer text read under a mask over the secrets that exchange used. Trade requests take a
 * separate path that sends once and reports an answer lost after sending as an unknown outcome.
 */
#include "dxtrade/broker/dxtrade_broker.h"

#include "dxtrade/session/session_http.h"

namespace quendrix::dxtrade {

DxTradeBroker::DxTradeBroker(SessionFields fields)
    : base_url_(std::move(fields.base_url)),
      csrf_token_(std::move(fields.csrf_token)),
      tracking_id_(std::move(fields.tracking_id)),
      agent_(std::move(fields.agent)),
      cookies_(std::move(fields.cookies)),
      account_(std::move(fields.account)),
      debug_traces_(fields.debug_traces),
      subscribed_(std::move(fields.subscribed)) {}

HeaderList DxTradeBroker::build_headers(std::string_view url) {
  // The lock covers only the reading of the jar and is released before the request goes out, so a
  // slow answer holds back no other request.
  return cookies_.with([&](const CookieJar& jar) {
    return rest_headers(base_url_, csrf_token_, tracking_id_, jar.header_for(url));
  });
}

namespace {

bool answer_lost_after_sending(const http::Result& answer) {
  if (answer) return false;
  const auto* transport = std::get_if<http::TransportError>(&answer.error());
  // Only a transport failure after the request left counts. A failure before sending, or any
  // answer that arrived, goes through answer_text as usual.
  return transport != nullptr && transport->request_sent;
}

}  // namespace

Result<std::string> DxTradeBroker::exchange_text(http::Method method, std::string url,
                                                 std::optional<std::string> body) {
  const HeaderList headers = build_headers(url);
  const http::Result answer =
      send_request(agent_, method, std::move(url), headers, std::move(body));
  return answer_text(answer, exchange_mask(headers, agent_, answer));
}

Result<std::string> DxTradeBroker::trade_exchange(Trade trade, http::Method method, std::string url,
                                                  std::optional<std::string> body) {
  const HeaderList headers = build_headers(url);
  const http::Result answer =
      send_request(agent_, method, std::move(url), headers, std::move(body), true);
  if (answer_lost_after_sending(answer))
    return std::unexpected(lost_answer_error(trade.what, trade.table));
  const SecretMask mask = exchange_mask(headers, agent_, answer);
  auto text = answer_text(answer, mask);
  if (!text) return text;
  return mask.apply(*text);
}

// Everything on dxTrade arrives by push: the lists of a refresh are empty.
Result<std::vector<Position>> DxTradeBroker::positions(ListDeadline) {
  return std::vector<Position>{};
}
Result<std::vector<Order>> DxTradeBroker::open_orders(ListDeadline) { return std::vector<Order>{}; }

std::string DxTradeBroker::name() const { return "dxtrade"; }

// The reader ends by itself once the terminal drops its events; the agent and
// the jar go with the last holder of the broker.
void DxTradeBroker::disconnect() {}

}  // namespace quendrix::dxtrade

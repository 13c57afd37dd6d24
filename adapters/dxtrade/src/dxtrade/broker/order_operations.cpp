/*
 * Sends orders, cancels and closes. Each first asks the trading account whether the account the
 * terminal names is the platform's current one, and stops with that refusal otherwise. Then it
 * goes out through trade_exchange, so it is sent once, and a lost answer reads as an unknown
 * outcome. An order also gets a request id and a JSON body, posted first to the pre-check endpoint
 * only for diagnostics, then to the order endpoint whatever the pre-check gave.
 */
#include <fmt/format.h>

#include "diagnostics.h"
#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/rest/order_bodies.h"
#include "dxtrade/rest/request_id.h"
#include "dxtrade/session/query_encoding.h"
#include "dxtrade/session/secret_mask.h"
#include "dxtrade/session/session_http.h"
#include "expected/try.h"

namespace quendrix::dxtrade {
namespace {

Result<std::string> request_id(std::string_view suffix) {
  // The id is "gwt-uid-", then a number taken from a fresh random UUID, then the suffix. When no
  // UUID can be made, the request ends before anything is sent.
  return fmt::format("gwt-uid-{}-{}", request_number(QUENDRIX_TRY(random_uuid())), suffix);
}

}  // namespace

Result<std::string> DxTradeBroker::place_order(std::string_view account_id, std::string_view symbol,
                                               std::string_view side, std::string_view order_type,
                                               double quantity, std::optional<double> limit_price,
                                               std::string_view tif,
                                               std::optional<std::string_view> position_effect,
                                               std::optional<std::string_view> instrument_id) {
  // Every refusal here returns before any request, so nothing reaches the platform: a pending
  // switch, no current account, a live account, or another account than the one shown.
  const std::string account = QUENDRIX_TRY(account_->current_for(account_id));
  const std::string id = QUENDRIX_TRY(request_id(tracking_id_));
  const OrderTicket ticket{symbol,      side, order_type,      quantity,
                           limit_price, tif,  position_effect, instrument_id};
  const std::string body = order_request_body(ticket, account, id);
  diagnostic("[order] payload: {}", body);

  const std::string precheck_url = base_url_ + "/api/prospectiveMetrics/orders/single";
  // These headers serve the pre-check only; trade_exchange builds the order's own for its URL.
  const HeaderList headers = build_headers(precheck_url);
  diagnostic("[order] POST {} (pre-check)", precheck_url);
  const http::Result precheck =
      send_request(agent_, http::Method::Post, precheck_url, headers, body);
  const SecretMask mask = exchange_mask(headers, agent_, precheck);
  // The pre-check's answer or failure is only written, masked, to the diagnostics; it never stops
  // the order.
  if (precheck) {
    const std::string text = precheck->text().value_or("");
    diagnostic("[order] pre-check response: {}", mask.shown(text));
  } else {
    diagnostic("[order] pre-check failed (continuing): {}",
               shown_http_error(precheck.error(), mask).text());
  }

  const std::string order_url = base_url_ + "/api/orders/single";
  diagnostic("[order] POST {} (order)", order_url);
  return trade_exchange({"order", "orders"}, http::Method::Post, order_url, body);
}

Result<std::string> DxTradeBroker::cancel_order(std::string_view account_id,
                                                std::string_view order_id) {
  // The order's row is of the account the header shows; until it shows the
  // platform's, the row may be another account's.
  QUENDRIX_TRY(account_->current_for(account_id));
  // Both ids are percent-encoded, so a character such as '&' in them cannot split the query into
  // extra fields.
  const std::string url =
      fmt::format("{}/api/orders/cancel?accountId={}&orderChainId={}", base_url_,
                  percent_encode(account_id), percent_encode(order_id));
  return trade_exchange({"cancel", "orders"}, http::Method::Delete, url, std::nullopt);
}

Result<std::string> DxTradeBroker::close_position(std::string_view account_id,
                                                  std::string_view position_id,
                                                  std::string_view symbol) {
  // The position's row is of the account the header shows.
  const std::string account = QUENDRIX_TRY(account_->current_for(account_id));
  // The suffix is a second UUID of its own, not the tracking id.
  const auto suffix = QUENDRIX_TRY(random_uuid());
  const std::string id = QUENDRIX_TRY(request_id(uuid_text(suffix)));
  return trade_exchange({"close", "positions"}, http::Method::Post,
                        base_url_ + "/api/positions/close",
                        close_position_body(account, position_id, symbol, id));
}

}  // namespace quendrix::dxtrade

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tws/contract.h"
#include "tws/order.h"
#include "tws/tws_error.h"

namespace quendrix::tws::request {

// Each builds one framed request as a server of `server_version` reads it,
// or refuses it (a text with a control character, a request the server
// version does not know).

// The opening bytes: "API\0" and the framed range of versions offered.
std::string handshake(int min_version, int max_version);
TwsResult<std::string> start_api(std::int32_t client_id);
TwsResult<std::string> managed_accounts();
TwsResult<std::string> positions();
TwsResult<std::string> cancel_positions();
TwsResult<std::string> current_time();
TwsResult<std::string> account_summary(std::int32_t request_id, std::string_view group,
                                       std::string_view tags);
TwsResult<std::string> cancel_account_summary(std::int32_t request_id);
TwsResult<std::string> all_open_orders();
TwsResult<std::string> pnl(int server_version, std::int32_t request_id, std::string_view account,
                           std::string_view model_code);
TwsResult<std::string> cancel_pnl(std::int32_t request_id);
// placeOrder checked and written but for its order id, so that an order
// refused here never uses up an id.
class PlaceOrderDraft {
 public:
  PlaceOrderDraft(std::string head, std::string tail)
      : head_(std::move(head)), tail_(std::move(tail)) {}
  // The framed request with this order id.
  std::string with_order_id(std::int32_t order_id) const;

 private:
  std::string head_;  // message id (and version), up to the order id
  std::string tail_;  // every field after the order id
};
TwsResult<PlaceOrderDraft> place_order_draft(int server_version, const Contract& contract,
                                             const Order& order);
TwsResult<std::string> place_order(int server_version, std::int32_t order_id,
                                   const Contract& contract, const Order& order);
TwsResult<std::string> cancel_order(int server_version, std::int32_t order_id,
                                    std::string_view manual_cancel_time);
TwsResult<std::string> matching_symbols(int server_version, std::int32_t request_id,
                                        std::string_view pattern);
TwsResult<std::string> contract_details(int server_version, std::int32_t request_id,
                                        const Contract& contract);

}  // namespace quendrix::tws::request

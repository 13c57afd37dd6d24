// The trading operations of IbkrBroker: place, cancel, close.
#include <cmath>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "expected/try.h"
#include "ibkr/broker/cancel_wait.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/broker/security_type.h"
#include "ibkr/reads/order_model.h"
#include "text/decimal.h"

namespace quendrix::ibkr {
namespace {

// The TWS order type code, with a price only for LMT.
struct OrderTerms {
  std::string order_type;
  std::optional<double> limit_price;
};

// The order type and price TWS gets, or why the order cannot be sent.
Result<OrderTerms> order_terms(std::string_view order_type, std::optional<double> limit_price) {
  // A price given with a MARKET order is dropped, not sent.
  if (order_type == "MARKET") return OrderTerms{"MKT", std::nullopt};
  if (order_type == "LIMIT") {
    if (!limit_price) {
      return std::unexpected(CoreError::config("Limit price required for LIMIT orders"));
    }
    return OrderTerms{"LMT", limit_price};
  }
  // Matching is exact, so "market" in lowercase is refused too.
  return std::unexpected(CoreError::config(fmt::format("Unsupported order type: {}", order_type)));
}

// Figures TWS would take at face value and a trader never means.
Result<void> check_figures(double quantity, std::optional<double> limit_price) {
  // Zero, negative, infinite and NaN quantities are all refused.
  if (!std::isfinite(quantity) || !(quantity > 0.0)) {
    return std::unexpected(CoreError::config(
        "Failed to place order: the quantity must be a finite number above zero"));
  }
  // For the price only NaN or infinite values are refused here.
  if (limit_price && !std::isfinite(*limit_price)) {
    return std::unexpected(
        CoreError::config("Failed to place order: the limit price must be a finite number"));
  }
  return {};
}

std::string tws_tif(std::string_view tif) {
  // Any other value, empty or unknown, becomes DAY.
  if (tif == "GTC" || tif == "IOC") return std::string(tif);
  return "DAY";
}

// The id and client id are set on the order copy too, since the order was built before TWS
// assigned an id.
void remember_placed(PlacedOrders& placed, std::int32_t id, std::int32_t client_id,
                     const tws::Contract& contract, const tws::Order& order) {
  tws::OpenOrder sent;
  sent.order_id = id;
  sent.contract = contract;
  sent.order = order;
  sent.order.order_id = id;
  sent.order.client_id = client_id;
  placed.remember(std::move(sent));
}

}  // namespace

// The position-effect and instrument-id arguments are ignored: the contract is always built from
// the symbol as a US stock.
Result<std::string> IbkrBroker::place_order(std::string_view account_id, std::string_view symbol,
                                            std::string_view side, std::string_view order_type,
                                            double quantity, std::optional<double> limit_price,
                                            std::string_view tif, std::optional<std::string_view>,
                                            std::optional<std::string_view>) {
  // The terms and figures are checked before the account, so a malformed order is refused without
  // consulting the switch state.
  const OrderTerms terms = QUENDRIX_TRY(order_terms(order_type, limit_price));
  QUENDRIX_TRY(check_figures(quantity, terms.limit_price));
  const std::string account = QUENDRIX_TRY(account_for(account_id));
  tws::Order order;
  // Any side other than exactly "BUY" is sent as SELL.
  order.action = side == "BUY" ? "BUY" : "SELL";
  order.total_quantity = quantity;
  order.order_type = terms.order_type;
  order.lmt_price = terms.limit_price;
  order.tif = tws_tif(tif);
  order.account = account;
  const auto client = QUENDRIX_TRY(this->client());
  const tws::Contract contract = us_stock_contract(symbol);
  // Set only if the callback ran, so a failed placement can take back the entry it left.
  std::optional<std::int32_t> remembered;
  auto placed = client->place_new_order(contract, order, [&](std::int32_t id) {
    remember_placed(placed_orders_, id, client_id_, contract, order);
    remembered = id;
  });
  if (!placed) {
    if (remembered) placed_orders_.take(*remembered);  // never reached TWS
    return std::unexpected(
        CoreError::config(fmt::format("Failed to place order: {}", placed.error().text())));
  }
  // The reported id is the one place_new_order returned.
  return fmt::format("Order {} submitted", *placed);
}

Result<std::string> IbkrBroker::cancel_order(std::string_view account_id,
                                             std::string_view order_id) {
  // cancelOrder reaches only this client's orders: another's id would
  // cancel the order of ours that has it.
  if (const auto other = other_client_order(order_id)) {
    return std::unexpected(
        CoreError::config(fmt::format("Order {} of TWS client {} — cancel it where it was placed",
                                      other->order_id, other->client_id)));
  }
  // Parsed after the other-client check, so another client's id is named as such rather than
  // called invalid.
  const auto id = text::parse_int32(order_id);
  if (!id) return std::unexpected(CoreError::config(fmt::format("Invalid order ID: {}", order_id)));
  // The order's row is of the account the header shows.
  QUENDRIX_TRY(account_for(account_id));
  const auto client = QUENDRIX_TRY(this->client());
  auto replies = client->cancel_order(*id, "");
  if (!replies) {
    return std::unexpected(
        CoreError::config(fmt::format("Failed to cancel order: {}", replies.error().text())));
  }
  // The wait is bounded by timings_.cancel_wait, and its error is returned as it stands.
  QUENDRIX_TRY(wait_for_cancel(*replies, *id, timings_.cancel_wait));
  return fmt::format("Order {} cancelled", *id);
}

namespace {

// No refusal when no type was noted for the row: a stock, or a row not listed. Symbol "ES" with
// "FUT" gives "ES is a future here; …", and a missing symbol shows "?".
std::optional<std::string> not_a_stock(const std::optional<std::string>& symbol,
                                       const std::optional<std::string>& type) {
  if (!type) return std::nullopt;
  return fmt::format("{} is {} here; orders go out as US stocks — nothing sent",
                     symbol.value_or("?"), security_type_phrase(*type));
}

}  // namespace

std::optional<std::string> IbkrBroker::row_order_refusal(const Position& row) const {
  // A position without a key or an instrument id cannot be looked up, so it is let through.
  if (!row.positionKey || !row.positionKey->instrumentId) return std::nullopt;
  return not_a_stock(row.symbol, contract_kinds_.position_type(*row.positionKey->instrumentId));
}

std::optional<std::string> IbkrBroker::row_order_refusal(const Order& row) const {
  // Orders are looked up by their chain id, the key note_orders stored them under.
  if (!row.orderChainId) return std::nullopt;
  return not_a_stock(row.instrument, contract_kinds_.order_type(*row.orderChainId));
}

// TWS has no close request: the trader closes with an order of their own.
Result<std::string> IbkrBroker::close_position(std::string_view, std::string_view,
                                               std::string_view symbol) {
  // Reported as not_sent rather than as a config error, unlike the other refusals here.
  return std::unexpected(CoreError::not_sent(fmt::format(
      "IBKR positions are closed with a sell (or buy) order from s/b — {} not closed", symbol)));
}

}  // namespace quendrix::ibkr

/*
 * Sets up the dxtrade scenario with two quotes, a margin limit and a JSON refusal body. After the
 * first account switch, it queues three push messages: instruments, positions and working orders.
 * Each message is built by envelope, which wraps type, account and body in one JSON object and
 * passes it through push_frame. working_order and position only shape the JSON entries.
 */
#include "fake_dxtrade/fx_figures.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {
namespace {

using nlohmann::json;

// Every order is an unfilled GTC limit order: remainingQuantity equals quantity, and the chain id
// equals the order id.
json working_order(const char* id, const char* symbol, const char* side, double quantity,
                   double limit, long long created) {
  return {{"orderId", id},         {"orderChainId", id},
          {"type", "LIMIT"},       {"instrument", symbol},
          {"side", side},          {"status", "WORKING"},
          {"quantity", quantity},  {"remainingQuantity", quantity},
          {"limitPrice", limit},   {"timeInForce", "GTC"},
          {"createdTime", created}};
}

// Example: position("GBPUSD", 2002, 3, 1.2761) gives uid "POS-GBPUSD" and cost 3 × 1.2761 =
// 3.8283. accountId comes from a default-built setup, so it matches `account` in fx_figures only
// while fx_figures leaves current_account at its default.
json position(const char* symbol, int instrument, double quantity, double cost_basis) {
  return {{"uid", std::string("POS-") + symbol},
          {"accountId", DxTradeFakeSetup{}.current_account},
          {"positionKey",
           {{"instrumentId", instrument}, {"positionCode", std::string("POS-") + symbol}}},
          {"quantity", quantity},
          {"cost", quantity * cost_basis},
          {"costBasis", cost_basis},
          {"symbol", symbol}};
}

// account is a json value so that INSTRUMENTS can pass nullptr, which is written as JSON null.
std::string envelope(const char* type, const json& account, json body) {
  return push_frame(json{{"type", type}, {"accountId", account}, {"body", std::move(body)}}.dump());
}

}  // namespace

void fx_figures(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.quotes = {{"EURUSD", {1.08457, 1.08467, 1.08462}}, {"GBPUSD", {1.2764, 1.2766, 1.2765}}};
  setup.margin_quantity = 2;
  setup.margin_refusal =
      json{{"errorCode", "INSUFFICIENT_MARGIN"}, {"message", kMarginRefusal}}.dump();
  const std::string account = setup.current_account;
  // After the connect's own switch, whose snapshot would replace them.
  setup.after_first_switch = {
      envelope("INSTRUMENTS", nullptr,
               json::array({{{"id", 2001}, {"symbol", "EURUSD"}, {"precision", 5}}})),
      envelope("POSITIONS", account,
               json::array(
                   {position("EURUSD", 2001, 0.01, 1.08412), position("GBPUSD", 2002, 3, 1.2761)})),
      envelope("ORDERS", account,
               json::array({working_order("9201", "EURUSD", "BUY", 0.25, 1.08467, 1765000100000),
                            working_order("9202", "EURUSD", "BUY", 1, 1.08412, 1765000200000),
                            working_order("9203", "GBPUSD", "SELL", 1, 1.2765, 1765000300000)}))};
  DxTradeFake(platform, std::move(setup));
}

}  // namespace quendrix::testing

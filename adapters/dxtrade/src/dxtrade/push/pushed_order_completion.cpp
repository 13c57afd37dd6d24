/*
 * Fills an order's missing fields from fields it already carries or from the envelope's account,
 * and leaves every field that is already present as it came.
 */
#include "dxtrade/push/pushed_order_completion.h"

#include <string>

#include "json/epoch_millis.h"

namespace quendrix::dxtrade {
namespace {

// The first key in byte order; nlohmann objects iterate that way.
std::optional<std::string> first_instrument_key(const std::optional<JsonValue>& instruments) {
  // No instrument is guessed from a map that is missing, not an object or empty.
  if (!instruments || !instruments->is_object() || instruments->empty()) return std::nullopt;
  return instruments->begin().key();
}

std::optional<std::string> transaction_time_of(const Order& order) {
  // The last fill time wins over the modified time; with neither, the field stays empty.
  if (order.lastFillTime) return format_epoch_millis(*order.lastFillTime);
  if (order.modifiedTime) return format_epoch_millis(*order.modifiedTime);
  return std::nullopt;
}

}  // namespace

void complete_pushed_order(Order& order, std::string_view envelope_account) {
  if (!order.account && !envelope_account.empty()) order.account = std::string(envelope_account);
  if (!order.instrument) order.instrument = first_instrument_key(order.instruments);
  // A zero quantity counts as BUY.
  if (!order.side && order.quantity) order.side = *order.quantity >= 0.0 ? "BUY" : "SELL";
  if (!order.tif) order.tif = order.timeInForce;
  if (!order.issueTime && order.createdTime)
    order.issueTime = format_epoch_millis(*order.createdTime);
  if (!order.transactionTime) order.transactionTime = transaction_time_of(order);
}

}  // namespace quendrix::dxtrade

// placeOrder: every field TWS reads at the negotiated server version, with
// the TWS default of a new order wherever Order carries no value.
#include <fmt/format.h>

#include <cmath>

#include "expected/try.h"
#include "tws/message_ids.h"
#include "tws/request_fields.h"
#include "tws/requests.h"
#include "tws/server_versions.h"
#include "tws/wire_format.h"

namespace quendrix::tws::request {

namespace {

// The message version placeOrder carried before it was dropped.
constexpr int kPlaceOrderVersion = 45;

TwsError unsupported(std::string message) {
  return TwsError{TwsErrorKind::InvalidArgument, std::move(message), 0};
}

// Kinds whose extra field groups this client does not write.
TwsResult<void> check_supported(const Contract& contract, const Order& order, int sv) {
  if (contract.sec_type == "BAG")
    return std::unexpected(unsupported("combo orders are not supported"));
  for (std::string_view type : {"PEG BENCH", "PEGBENCH", "PEG BEST", "PEG MID"}) {
    if (order.order_type == type) {
      return std::unexpected(unsupported(fmt::format("order type {} is not supported", type)));
    }
  }
  if (sv < kServerVersionFractionalPositions &&
      order.total_quantity != std::trunc(order.total_quantity)) {
    return std::unexpected(TwsError{
        TwsErrorKind::ServerVersion,
        fmt::format("fractional quantities need TWS server version {} or later; connected to {}",
                    kServerVersionFractionalPositions, sv),
        0});
  }
  if (!std::isfinite(order.total_quantity) || std::fabs(order.total_quantity) > 1e15) {
    return std::unexpected(
        unsupported(fmt::format("quantity {} cannot be sent", order.total_quantity)));
  }
  return {};
}

void write_main_terms(FieldWriter& w, const Order& o, int sv) {
  w.text(o.action);
  if (sv >= kServerVersionFractionalPositions) {
    w.number(o.total_quantity);
  } else {
    w.integer(static_cast<std::int64_t>(o.total_quantity));
  }
  w.text(o.order_type)
      .optional_number(o.lmt_price)
      .optional_number(o.aux_price)
      .text(o.tif)
      .text(o.oca_group)
      .text(o.account)
      .text(o.open_close)
      .integer(o.origin)
      .text(o.order_ref)
      .boolean(o.transmit)
      .integer(o.parent_id)
      .boolean(false)  // block order
      .boolean(false)  // sweep to fill
      .integer(0)      // display size
      .integer(0)      // trigger method
      .boolean(o.outside_rth)
      .boolean(o.hidden)
      .empty()      // shares allocation (deprecated)
      .integer(0);  // discretionary amount
  w.text(o.good_after_time).text(o.good_till_date);
  w.empty().empty().empty().empty();  // FA group, method, percentage, profile
  if (sv >= kServerVersionModels) w.text(o.model_code);
}

void write_default_terms(FieldWriter& w) {
  w.integer(0)          // short-sale slot
      .empty()          // designated location
      .integer(-1)      // exempt code
      .integer(0)       // OCA type
      .empty()          // rule 80A
      .empty()          // settling firm
      .boolean(false)   // all or none
      .empty()          // minimum quantity
      .empty()          // percent offset
      .boolean(false)   // e-trade only
      .boolean(false)   // firm quote only
      .empty()          // NBBO price cap
      .integer(0)       // auction strategy
      .empty()          // starting price
      .empty()          // stock reference price
      .empty()          // delta
      .empty()          // stock range lower
      .empty()          // stock range upper
      .boolean(false)   // override percentage constraints
      .empty()          // volatility
      .empty()          // volatility type
      .empty()          // delta-neutral order type
      .empty()          // delta-neutral aux price
      .boolean(false)   // continuous update
      .empty()          // reference price type
      .empty()          // trail stop price
      .empty()          // trailing percent
      .empty()          // scale initial level size
      .empty()          // scale subsequent level size
      .empty()          // scale price increment
      .empty()          // scale table
      .empty()          // active start time
      .empty()          // active stop time
      .empty()          // hedge type
      .boolean(false)   // opt out of smart routing
      .empty()          // clearing account
      .empty()          // clearing intent
      .boolean(false)   // not held
      .boolean(false)   // no delta-neutral contract
      .empty()          // algo strategy
      .empty()          // algo id
      .boolean(false)   // what-if
      .empty()          // misc options
      .boolean(false)   // solicited
      .boolean(false)   // randomize size
      .boolean(false);  // randomize price
}

void write_versioned_terms(FieldWriter& w, const Contract& c, int sv) {
  if (sv >= kServerVersionPeggedToBenchmark) {
    w.integer(0);  // no conditions
    // TWS reads these five as plain numbers, so "unset" is the largest double.
    w.empty()            // adjusted order type
        .unset_number()  // trigger price
        .unset_number()  // limit price offset
        .unset_number()  // adjusted stop price
        .unset_number()  // adjusted stop-limit price
        .unset_number()  // adjusted trailing amount
        .integer(0);     // adjustable trailing unit
  }
  if (sv >= kServerVersionExtOperator) w.empty();
  if (sv >= kServerVersionSoftDollarTier) w.empty().empty();
  if (sv >= kServerVersionCashQty) w.empty();
  if (sv >= kServerVersionDecisionMaker) w.empty().empty();
  if (sv >= kServerVersionMifidExecution) w.empty().empty();
  if (sv >= kServerVersionAutoPriceForHedge) w.boolean(false);
  if (sv >= kServerVersionOrderContainer) w.boolean(false);
  if (sv >= kServerVersionDPegOrders) w.boolean(false);
  if (sv >= kServerVersionPriceMgmtAlgo) w.empty();
  if (sv >= kServerVersionDuration) w.empty();
  if (sv >= kServerVersionPostToAts) w.empty();
  if (sv >= kServerVersionAutoCancelParent) w.boolean(false);
  if (sv >= kServerVersionAdvancedOrderReject) w.empty();  // advanced error override
  if (sv >= kServerVersionManualOrderTime) w.empty();      // manual order time
  if (sv >= kServerVersionPegBestPegMid && c.exchange == "IBKRATS")
    w.empty();  // minimum trade quantity
}

}  // namespace

TwsResult<PlaceOrderDraft> place_order_draft(int server_version, const Contract& contract,
                                             const Order& order) {
  QUENDRIX_TRY(check_supported(contract, order, server_version));
  FieldWriter head;
  head.integer(out::kPlaceOrder);
  if (server_version < kServerVersionOrderContainer) head.integer(kPlaceOrderVersion);
  FieldWriter w;
  write_contract(w, contract);
  w.text(contract.sec_id_type).text(contract.sec_id);
  write_main_terms(w, order, server_version);
  write_default_terms(w);
  write_versioned_terms(w, contract, server_version);
  std::string tail = QUENDRIX_TRY(std::move(w).finish());
  return PlaceOrderDraft(*std::move(head).finish(), std::move(tail));
}

std::string PlaceOrderDraft::with_order_id(std::int32_t order_id) const {
  return frame(fmt::format("{}{}{}{}", head_, order_id, '\0', tail_));
}

TwsResult<std::string> place_order(int server_version, std::int32_t order_id,
                                   const Contract& contract, const Order& order) {
  return QUENDRIX_TRY(place_order_draft(server_version, contract, order)).with_order_id(order_id);
}

}  // namespace quendrix::tws::request

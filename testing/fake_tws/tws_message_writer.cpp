/*
 * Builds the exact bytes a fake TWS sends to its client. Each public writer starts a FieldWriter
 * with the message id from message(), appends that message's fields in wire order, and hands the
 * payload to framed(), which wraps it with tws::frame. Most writers take the server version `sv`,
 * and each `sv >=` or `sv <` gate adds or drops the fields a peer at that version expects, so one
 * fixture can be encoded for older and newer clients. open_order is assembled by the file-local
 * helpers in a fixed order, and its OpenOrderGroups switch optional field groups on. Absent
 * doubles go out as the DBL_MAX text and absent integers as "2147483647".
 */
#include "tws_message_writer.h"

#include <fmt/format.h>

#include <limits>
#include <optional>

#include "tws/message_ids.h"
#include "tws/wire_format.h"

namespace quendrix::testing::fake_tws::write {

namespace {

using tws::FieldWriter;

// TWS writes an unset double as DBL_MAX.
constexpr std::string_view kUnsetDouble = "1.7976931348623157E308";

// Test fixtures never hold control characters; a slip shows up loudly.
std::string framed(FieldWriter&& w) {
  // finish() consumes the writer and may fail; a failed fixture still yields a frame, whose
  // payload is the text "invalid fixture", so the server keeps running and the client gets an
  // unparsable message.
  auto payload = std::move(w).finish();
  if (!payload) return tws::frame("invalid fixture");
  return tws::frame(*payload);
}

// An engaged optional is written as a number; an empty one as the unset-double text, e.g. a market
// order with no lmt_price sends "1.7976931348623157E308".
FieldWriter& price(FieldWriter& w, const std::optional<double>& value) {
  return value ? w.number(*value) : w.text(kUnsetDouble);
}

// Every inbound message except the server hello begins with its id; callers chain the remaining
// fields onto the returned writer.
FieldWriter message(int id) {
  FieldWriter w;
  w.integer(id);
  return w;
}

// Eleven contract fields in open-order order; primary_exchange is not among them, unlike in
// symbol_samples and contract_details.
void contract_fields(FieldWriter& w, const tws::Contract& c) {
  w.integer(c.con_id)
      .text(c.symbol)
      .text(c.sec_type)
      .text(c.last_trade_date_or_contract_month)
      .number(c.strike)
      .text(c.right)
      .text(c.multiplier)
      .text(c.exchange)
      .text(c.currency)
      .text(c.local_symbol)
      .text(c.trading_class);
}

// Real order values are interleaved with fixed placeholders in the positions TWS expects;
// model_code exists only from server version 103, so dropping that gate shifts every later field
// by one.
void order_terms(FieldWriter& w, int sv, const tws::Order& o) {
  w.text(o.action).number(o.total_quantity).text(o.order_type);
  price(w, o.lmt_price);
  price(w, o.aux_price);
  w.text(o.tif).text(o.oca_group).text(o.account).text(o.open_close).integer(o.origin);
  w.text(o.order_ref).integer(o.client_id).integer(o.perm_id).boolean(o.outside_rth);
  w.boolean(o.hidden).integer(0).text(o.good_after_time).empty();
  w.empty().empty().empty().empty();  // FA group, method, percentage, profile
  if (sv >= 103) w.text(o.model_code);
  w.text(o.good_till_date).empty().text(kUnsetDouble).empty();  // rule 80A, offset, firm
  w.integer(0).empty().integer(-1).integer(0);                  // short sale, auction
  w.text(kUnsetDouble).text(kUnsetDouble).text(kUnsetDouble);   // box prices
  w.text(kUnsetDouble).text(kUnsetDouble);                      // stock range
  w.integer(0).boolean(false).boolean(false).boolean(false);    // display .. all or none
  // "2147483647" is INT32_MAX written as text, the unset-integer value used throughout this file.
  w.text("2147483647").integer(0).boolean(false).boolean(false).text(kUnsetDouble);
  w.integer(o.parent_id).integer(0);
}

// The delta-neutral order type reads "LMT" only when that group is on, and only then do the eight
// extra delta-neutral fields follow.
void volatility_and_combo(FieldWriter& w, const tws::Contract& c, const OpenOrderGroups& g) {
  w.text(kUnsetDouble).text("2147483647");
  w.text(g.delta_neutral_order ? "LMT" : "").text(kUnsetDouble);
  if (g.delta_neutral_order) {
    w.integer(12087792).text("").text("").text("");  // con id, firm, account, intent
    w.text("O").boolean(false).integer(0).text("");  // open/close, short sale, slot, location
  }
  w.boolean(false).text("2147483647");      // continuous update, reference price type
  w.text(kUnsetDouble).text(kUnsetDouble);  // trail stop price, trailing percent
  w.text(kUnsetDouble).text("2147483647");  // basis points, type
  w.text(c.combo_legs_description).integer(g.combo_legs);
  // Each count is written before its entries and must match them, because the reader takes the
  // count at its word; e.g. combo_legs 2 writes 2, then legs with con ids 1000 and 1001.
  for (int i = 0; i < g.combo_legs; ++i) {
    w.integer(1000 + i).integer(1).text("BUY").text("SMART").integer(0).integer(0).text("").integer(
        -1);
  }
  w.integer(g.order_combo_leg_prices);
  for (int i = 0; i < g.order_combo_leg_prices; ++i) w.text(kUnsetDouble);
  w.integer(g.smart_combo_routing_params);
  for (int i = 0; i < g.smart_combo_routing_params; ++i) w.text("NonGuaranteed").text("1");
}

// With scale on, eight scale fields are written; with it off, a single unset double stands in
// their place.
void scale_hedge_algo(FieldWriter& w, const OpenOrderGroups& g) {
  w.text("2147483647").text("2147483647");
  if (g.scale) {
    w.number(0.5).number(0.1).integer(60).number(1.0).boolean(true);
    w.integer(100).integer(0).boolean(false);
  } else {
    w.text(kUnsetDouble);
  }
  w.text(g.hedge_type);
  // The hedge parameter follows only a non-empty hedge type, and the algo parameter count and
  // pairs only a non-empty algo strategy.
  if (!g.hedge_type.empty()) w.text("beta=1");
  w.boolean(false).empty().empty().boolean(false);  // opt out, clearing, not held
  w.boolean(g.delta_neutral_contract);
  if (g.delta_neutral_contract) w.integer(12087792).number(0.5).number(101.25);
  w.text(g.algo_strategy);
  if (!g.algo_strategy.empty()) {
    w.integer(static_cast<std::int64_t>(g.algo_params.size()));
    for (const auto& [tag, value] : g.algo_params) w.text(tag).text(value);
  }
  w.boolean(false);  // solicited
}

// From server version 142 six extra unset doubles come before the three that every version
// carries.
void order_state(FieldWriter& w, int sv, const tws::OrderState& s) {
  w.boolean(false).text(s.status);
  if (sv >= 142) {
    for (int i = 0; i < 6; ++i) w.text(kUnsetDouble);
  }
  w.text(kUnsetDouble).text(kUnsetDouble).text(kUnsetDouble);
  price(w, s.commission);
  price(w, s.min_commission);
  price(w, s.max_commission);
  w.text(s.commission_currency).text(s.warning_text);
}

// Each condition is its type, then "a", then type-specific fields; a type outside 1 and 3 to 7
// gets no further fields.
void condition(FieldWriter& w, int type) {
  w.integer(type).text("a");
  switch (type) {
    case 1:
      w.boolean(true).number(150.5).integer(265598).text("SMART").integer(0);
      break;
    case 3:
      w.boolean(true).text("20261215 16:00:00 US/Eastern");
      break;
    case 4:
      w.boolean(false).number(30);
      break;
    case 5:
      w.text("STK").text("SMART").text("AAPL");
      break;
    case 6:
      w.boolean(true).integer(100000).integer(265598).text("SMART");
      break;
    case 7:
      w.boolean(true).number(2.5).integer(265598).text("SMART");
      break;
    default:
      break;
  }
}

// The two booleans after the conditions appear only when at least one condition was written. Later
// gates stack, e.g. sv 150 writes everything through the sv >= 148 field but not the 151 one.
void order_tail(FieldWriter& w, int sv, const OpenOrderGroups& g) {
  w.boolean(false).boolean(false);  // randomize size, price
  if (sv >= 102) {
    w.integer(static_cast<std::int64_t>(g.condition_types.size()));
    for (const int type : g.condition_types) condition(w, type);
    if (!g.condition_types.empty()) w.boolean(false).boolean(false);
    w.empty().text(kUnsetDouble).text(kUnsetDouble).text(kUnsetDouble);
    w.text(kUnsetDouble).text(kUnsetDouble).text(kUnsetDouble).integer(0);
  }
  if (sv >= 106) w.empty().empty().empty();
  if (sv >= 111) w.text(kUnsetDouble);
  if (sv >= 141) w.boolean(false);
  if (sv >= 145) w.boolean(false);
  if (sv >= 148) w.boolean(false);
  if (sv >= 151) w.boolean(false);
  if (sv >= 158) w.text("2147483647");
  if (sv >= 160) w.text("2147483647");
  if (sv >= 162) w.boolean(false);
  if (sv >= 170) {
    w.text("2147483647")
        .text("2147483647")
        .text(kUnsetDouble)
        .text(kUnsetDouble)
        .text(kUnsetDouble);
  }
}

}  // namespace

// The hello carries no message id: the version and the connection time are its only fields.
std::string server_hello(int server_version, std::string_view connection_time) {
  FieldWriter w;
  w.integer(server_version).text(connection_time);
  return framed(std::move(w));
}

// The fixed 1 after the message id is the message's version field; the same pattern recurs in most
// writers below.
std::string next_valid_id(std::int64_t order_id) {
  return framed(std::move(message(tws::in::kNextValidId).integer(1).integer(order_id)));
}

std::string managed_accounts(std::string_view accounts) {
  return framed(std::move(message(tws::in::kManagedAccounts).integer(1).text(accounts)));
}

// The id is the request or order the error refers to; the advanced-reject JSON field exists only
// from server version 166.
std::string error(int sv, const tws::ErrorNotice& n) {
  auto w = message(tws::in::kError);
  w.integer(2).integer(n.id).integer(n.code).text(n.message);
  if (sv >= 166) w.text(n.advanced_order_reject_json);
  return framed(std::move(w));
}

// The text fields are appended after finish(), so line breaks and control bytes such as
// kTerminalControls reach the client untouched; each appended field still gets its own NUL
// terminator.
std::string error_with_raw_text(int sv, const tws::ErrorNotice& n) {
  auto w = message(tws::in::kError);
  w.integer(2).integer(n.id).integer(n.code);
  auto payload = std::move(w).finish();
  if (!payload) return tws::frame("invalid fixture");
  payload->append(n.message).push_back('\0');
  if (sv >= 166) payload->append(n.advanced_order_reject_json).push_back('\0');
  return tws::frame(*payload);
}

// Before server version 145 the message carries a version field of 34 ahead of the order id. The
// helper order below is the wire order and must not change.
std::string open_order(int sv, const tws::OpenOrder& order, const OpenOrderGroups& groups) {
  auto w = message(tws::in::kOpenOrder);
  if (sv < 145) w.integer(34);
  w.integer(order.order_id);
  contract_fields(w, order.contract);
  order_terms(w, sv, order.order);
  volatility_and_combo(w, order.contract, groups);
  scale_hedge_algo(w, groups);
  order_state(w, sv, order.state);
  order_tail(w, sv, groups);
  return framed(std::move(w));
}

std::string open_order_end() {
  return framed(std::move(message(tws::in::kOpenOrderEnd).integer(1)));
}

// Below server version 131 a version field of 6 leads, and mkt_cap_price is written only from 131
// onward.
std::string order_status(int sv, const tws::OrderStatus& s) {
  auto w = message(tws::in::kOrderStatus);
  if (sv < 131) w.integer(6);
  w.integer(s.order_id).text(s.status).number(s.filled).number(s.remaining);
  w.number(s.avg_fill_price).integer(s.perm_id).integer(s.parent_id).number(s.last_fill_price);
  w.integer(s.client_id).text(s.why_held);
  if (sv >= 131) w.number(s.mkt_cap_price);
  return framed(std::move(w));
}

// Version 3, then the account, then the contract without primary_exchange, then quantity and
// average cost.
std::string position(const tws::PositionRow& row) {
  auto w = message(tws::in::kPosition);
  const auto& c = row.contract;
  w.integer(3).text(row.account).integer(c.con_id).text(c.symbol).text(c.sec_type);
  w.text(c.last_trade_date_or_contract_month).number(c.strike).text(c.right).text(c.multiplier);
  w.text(c.exchange).text(c.currency).text(c.local_symbol).text(c.trading_class);
  w.number(row.position).number(row.avg_cost);
  return framed(std::move(w));
}

std::string position_end() { return framed(std::move(message(tws::in::kPositionEnd).integer(1))); }

// The time is sent as whole seconds.
std::string current_time(std::int64_t seconds) {
  return framed(std::move(message(tws::in::kCurrentTime).integer(1).integer(seconds)));
}

// Version 1, then the request id, so the client can match rows to its summary request.
std::string account_summary(const tws::AccountSummaryRow& row) {
  auto w = message(tws::in::kAccountSummary);
  w.integer(1).integer(row.request_id).text(row.account).text(row.tag).text(row.value);
  w.text(row.currency);
  return framed(std::move(w));
}

std::string account_summary_end(std::int32_t request_id) {
  return framed(std::move(message(tws::in::kAccountSummaryEnd).integer(1).integer(request_id)));
}

// Unrealized P&L is written from server version 129 and realized from 135; either may be unset.
std::string pnl(int sv, const tws::PnlUpdate& u) {
  auto w = message(tws::in::kPnl);
  w.integer(u.request_id).number(u.daily_pnl);
  if (sv >= 129) price(w, u.unrealized_pnl);
  if (sv >= 135) price(w, u.realized_pnl);
  return framed(std::move(w));
}

// A description count leads; each description carries its own count of derivative security types,
// and description and issuer id appear only from server version 176.
std::string symbol_samples(int sv, std::int32_t request_id,
                           const std::vector<tws::ContractDescription>& descriptions) {
  auto w = message(tws::in::kSymbolSamples);
  w.integer(request_id).integer(static_cast<std::int64_t>(descriptions.size()));
  for (const auto& d : descriptions) {
    const auto& c = d.contract;
    w.integer(c.con_id).text(c.symbol).text(c.sec_type).text(c.primary_exchange).text(c.currency);
    w.integer(static_cast<std::int64_t>(d.derivative_sec_types.size()));
    for (const auto& type : d.derivative_sec_types) w.text(type);
    if (sv >= 176) w.text(c.description).text(c.issuer_id);
  }
  return framed(std::move(w));
}

// Before server version 164 a version field of 8 leads, and from 110 up to 163 an extra integer 1
// follows min_tick.
std::string contract_details(int sv, std::int32_t request_id, const tws::ContractDetails& d) {
  auto w = message(tws::in::kContractDetails);
  if (sv < 164) w.integer(8);
  const auto& c = d.contract;
  w.integer(request_id).text(c.symbol).text(c.sec_type).text(c.last_trade_date_or_contract_month);
  w.number(c.strike).text(c.right).text(c.exchange).text(c.currency).text(c.local_symbol);
  w.text(d.market_name).text(c.trading_class).integer(c.con_id).number(d.min_tick);
  if (sv >= 110 && sv < 164) w.integer(1);
  w.text(c.multiplier).text(d.order_types).text(d.valid_exchanges).integer(d.price_magnifier);
  w.integer(d.under_con_id).text(d.long_name).text(c.primary_exchange).text(d.contract_month);
  w.text(d.industry).text(d.category).text(d.subcategory).text(d.time_zone_id);
  // Joins with ";" between pieces, e.g. {"0930-1600", "CLOSED"} gives "0930-1600;CLOSED"; an empty
  // list gives "".
  const auto join = [](const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? ";" : "") + pieces[i];
    return text;
  };
  w.text(join(d.trading_hours)).text(join(d.liquid_hours)).text(d.ev_rule);
  w.number(d.ev_multiplier).integer(0);  // no security ids
  if (sv >= 121) w.text(d.agg_group_text);
  if (sv >= 122) w.text(d.under_symbol).text(d.under_sec_type);
  if (sv >= 126) w.text(d.market_rule_ids);
  if (sv >= 134) w.text(d.real_expiration_date);
  if (sv >= 152) w.text(d.stock_type);
  // Only at exactly version 163 is a single fixed "0.0001" field sent; from 164 the three size
  // fields take its place.
  if (sv == 163) w.text("0.0001");
  if (sv >= 164) w.text(d.min_size).text(d.size_increment).text(d.suggested_size_increment);
  return framed(std::move(w));
}

std::string contract_details_end(std::int32_t request_id) {
  return framed(std::move(message(tws::in::kContractDetailsEnd).integer(1).integer(request_id)));
}

// Below server version 136 a version field of 10 leads; last_liquidity is sent only from 136.
std::string exec_details(int sv, const tws::ExecDetails& d) {
  auto w = message(tws::in::kExecDetails);
  if (sv < 136) w.integer(10);
  const auto& c = d.contract;
  const auto& e = d.execution;
  w.integer(d.request_id).integer(e.order_id).integer(c.con_id).text(c.symbol).text(c.sec_type);
  w.text(c.last_trade_date_or_contract_month).number(c.strike).text(c.right).text(c.multiplier);
  w.text(c.exchange).text(c.currency).text(c.local_symbol).text(c.trading_class);
  w.text(e.exec_id).text(e.time).text(e.account).text(e.exchange).text(e.side).number(e.shares);
  w.number(e.price).integer(e.perm_id).integer(e.client_id).integer(e.liquidation);
  w.number(e.cum_qty).number(e.avg_price).text(e.order_ref).text(e.ev_rule).number(e.ev_multiplier);
  if (sv >= 103) w.text(e.model_code);
  if (sv >= 136) w.integer(e.last_liquidity);
  return framed(std::move(w));
}

// Commission, realized P&L and yield may each be unset and then go out as the DBL_MAX text.
std::string commission_report(const tws::CommissionReport& r) {
  auto w = message(tws::in::kCommissionReport);
  w.integer(1).text(r.exec_id);
  price(w, r.commission);
  w.text(r.currency);
  price(w, r.realized_pnl);
  price(w, r.yield);
  w.integer(r.yield_redemption_date);
  return framed(std::move(w));
}

// Builds a raw, unframed payload with no checks, each value followed by a NUL: {"1", "x"} gives
// "1\0x\0", and an empty vector gives an empty string.
std::string fields(const std::vector<std::string>& values) {
  std::string payload;
  for (const auto& value : values) {
    payload += value;
    payload.push_back('\0');
  }
  return payload;
}

}  // namespace quendrix::testing::fake_tws::write

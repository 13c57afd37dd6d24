// The openOrder walk. Only the fields up to the order state are read; the
// frame is length-delimited, so whatever follows is left unread safely.
#include <fmt/format.h>

#include "tws/decoders.h"
#include "tws/server_versions.h"

namespace quendrix::tws::decode {

namespace {

void read_main_terms(FieldCursor& f, int server_version, Order& o) {
  o.action = f.text();
  o.total_quantity = f.quantity();
  o.order_type = f.text();
  o.lmt_price = f.optional_number();
  o.aux_price = f.optional_number();
  o.tif = f.text();
  o.oca_group = f.text();
  o.account = f.text();
  o.open_close = f.text();
  o.origin = f.int32();
  o.order_ref = f.text();
  o.client_id = f.int32();
  o.perm_id = f.int64();
  o.outside_rth = f.boolean();
  o.hidden = f.boolean();
  f.skip();  // discretionary amount
  o.good_after_time = f.text();
  f.skip();   // shares allocation (deprecated)
  f.skip(4);  // FA group, method, percentage, profile
  if (server_version >= kServerVersionModels) o.model_code = f.text();
  o.good_till_date = f.text();
}

void read_routing_terms(FieldCursor& f, int version, int server_version, Order& o) {
  f.skip(3);  // rule 80A, percent offset, settling firm
  f.skip(2);  // short-sale slot, designated location
  if (server_version == kServerVersionShortSaleOld || version >= 23) f.skip();  // exempt code
  f.skip();                                                                     // auction strategy
  f.skip(3);  // starting price, stock reference price, delta
  f.skip(2);  // stock range lower, upper
  f.skip(9);  // display size .. NBBO price cap
  o.parent_id = f.int32();
  f.skip();  // trigger method
}

void read_volatility_terms(FieldCursor& f, int version) {
  f.skip(2);  // volatility, volatility type
  const bool delta_neutral = !f.text().empty();
  f.skip();                                       // delta-neutral aux price
  if (version >= 27 && delta_neutral) f.skip(4);  // con id, settling firm, clearing account, intent
  if (version >= 31 && delta_neutral) f.skip(4);  // open/close, short sale, slot, location
  f.skip(2);                                      // continuous update, reference price type
  f.skip();                                       // trail stop price
  if (version >= 30) f.skip();                    // trailing percent
  f.skip(2);                                      // basis points, basis points type
}

void read_combo_terms(FieldCursor& f, int version, Contract& c) {
  c.combo_legs_description = f.text();
  if (version >= 29) {
    const auto legs = f.count("combo leg");
    for (std::size_t i = 0; i < legs && f.ok(); ++i) f.skip(8);
    const auto leg_prices = f.count("order combo leg");
    for (std::size_t i = 0; i < leg_prices && f.ok(); ++i) f.skip();
  }
  if (version >= 26) {
    const auto params = f.count("smart combo routing parameter");
    for (std::size_t i = 0; i < params && f.ok(); ++i) f.skip(2);
  }
}

void read_scale_terms(FieldCursor& f, int version) {
  f.skip(2);  // init level size, subsequent level size (or their pre-20 pair)
  const auto increment = f.optional_number();
  if (version >= 28 && increment && *increment > 0.0) f.skip(7);
}

void read_advanced_terms(FieldCursor& f, int version) {
  if (version >= 24 && !f.text().empty()) f.skip();  // hedge type, then its parameter
  if (version >= 25) f.skip();                       // opt out of smart routing
  f.skip(2);                                         // clearing account, intent
  if (version >= 22) f.skip();                       // not held
  if (version >= 20 && f.boolean()) f.skip(3);       // delta-neutral contract
  if (version >= 21 && !f.text().empty()) {          // algo strategy and its parameters
    const auto params = f.count("algo parameter");
    for (std::size_t i = 0; i < params && f.ok(); ++i) f.skip(2);
  }
  if (version >= 33) f.skip();  // solicited
}

void read_order_state(FieldCursor& f, int server_version, OrderState& s) {
  f.skip();  // what-if
  s.status = f.text();
  if (server_version >= kServerVersionWhatIfExtFields) f.skip(6);  // margins before and change
  f.skip(3);                                                       // margins after
  s.commission = f.optional_number();
  s.min_commission = f.optional_number();
  s.max_commission = f.optional_number();
  s.commission_currency = f.text();
  s.warning_text = f.text();
}

}  // namespace

OpenOrder open_order(FieldCursor& f, int server_version) {
  const int version = server_version >= kServerVersionOrderContainer ? server_version : f.int32();
  OpenOrder result;
  result.order_id = f.int32();
  result.order.order_id = result.order_id;
  contract_fields(f, result.contract, version >= 32, version >= 32);
  read_main_terms(f, server_version, result.order);
  read_routing_terms(f, version, server_version, result.order);
  read_volatility_terms(f, version);
  read_combo_terms(f, version, result.contract);
  read_scale_terms(f, version);
  read_advanced_terms(f, version);
  read_order_state(f, server_version, result.state);
  return result;
}

}  // namespace quendrix::tws::decode

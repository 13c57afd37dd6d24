/*
 * Decodes the TWS messages that carry contracts by reading fields from a FieldCursor in wire
 * order. Which fields are present depends on a message version, read from the wire or, from
 * kServerVersionSizeRules on, taken as 8, and on the negotiated server version. Reading a field
 * out of order or skipping one too few shifts every later field, so each gate must match the wire
 * exactly. Cursor failures are only checked inside the count loops here; decode_message checks the
 * cursor once the whole message is read.
 */
#include <string_view>
#include <vector>

#include "tws/decoders.h"
#include "tws/server_versions.h"

namespace quendrix::tws::decode {

namespace {

// TWS's hours text split at every ';', empty pieces kept, so an empty text
// is one empty piece.
std::vector<std::string> split_hours(std::string_view text) {
  // E.g. "a;;b" gives {"a", "", "b"} and "a;" gives {"a", ""}.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto semicolon = text.find(';', start);
    // On the last piece semicolon is npos, and npos - start is so large that substr stops at the
    // end of the text.
    pieces.emplace_back(text.substr(start, semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  return pieces;
}

}  // namespace

// Shared contract prefix used by the execution and position decoders; with_multiplier and
// with_trading_class insert those fields at their wire positions when the caller's message version
// has them.
void contract_fields(FieldCursor& f, Contract& c, bool with_multiplier, bool with_trading_class) {
  c.con_id = f.int64();
  c.symbol = f.text();
  c.sec_type = f.text();
  c.last_trade_date_or_contract_month = f.text();
  c.strike = f.number();
  c.right = f.text();
  if (with_multiplier) c.multiplier = f.text();
  c.exchange = f.text();
  c.currency = f.text();
  c.local_symbol = f.text();
  if (with_trading_class) c.trading_class = f.text();
}

ContractDetailsReply contract_details(FieldCursor& f, int sv) {
  // Servers from kServerVersionSizeRules on send no version field, so the newest layout, 8, is
  // assumed without reading.
  const int version = sv >= kServerVersionSizeRules ? 8 : f.int32();
  ContractDetailsReply reply;
  // Replies from before version 3 carry no request id, and -1 stands for none.
  reply.request_id = version >= 3 ? f.int32() : -1;
  ContractDetails& d = reply.details;
  Contract& c = d.contract;
  c.symbol = f.text();
  c.sec_type = f.text();
  c.last_trade_date_or_contract_month = f.text();
  c.strike = f.number();
  c.right = f.text();
  c.exchange = f.text();
  c.currency = f.text();
  c.local_symbol = f.text();
  d.market_name = f.text();
  c.trading_class = f.text();
  c.con_id = f.int64();
  d.min_tick = f.number();
  // Servers between these two versions send a multiplier field that is read and thrown away to
  // keep the rest aligned.
  if (sv >= kServerVersionMdSizeMultiplier && sv < kServerVersionSizeRules)
    f.skip();  // market-data size multiplier
  c.multiplier = f.text();
  d.order_types = f.text();
  d.valid_exchanges = f.text();
  d.price_magnifier = f.int32();
  if (version >= 4) d.under_con_id = f.int32();
  if (version >= 5) {
    d.long_name = f.text();
    c.primary_exchange = f.text();
  }
  if (version >= 6) {
    d.contract_month = f.text();
    d.industry = f.text();
    d.category = f.text();
    d.subcategory = f.text();
    d.time_zone_id = f.text();
    d.trading_hours = split_hours(f.text());
    d.liquid_hours = split_hours(f.text());
  }
  // The version 8 fields sit before the version 7 security ids on the wire, so this block must
  // stay ahead of the next one.
  if (version >= 8) {
    d.ev_rule = f.text();
    d.ev_multiplier = f.number();
  }
  if (version >= 7) {
    const auto ids = f.count("security id");
    // Each security id is two fields, both skipped; the loop stops once the cursor fails instead
    // of running the full count.
    for (std::size_t i = 0; i < ids && f.ok(); ++i) f.skip(2);
  }
  if (sv >= kServerVersionAggGroup) d.agg_group_text = f.text();
  if (sv >= kServerVersionUnderlyingInfo) {
    d.under_symbol = f.text();
    d.under_sec_type = f.text();
  }
  if (sv >= kServerVersionMarketRules) d.market_rule_ids = f.text();
  if (sv >= kServerVersionRealExpirationDate) d.real_expiration_date = f.text();
  if (sv >= kServerVersionStockType) d.stock_type = f.text();
  if (sv == kServerVersionDecimalQuantities) f.skip();  // size minimum tick, one version only
  if (sv >= kServerVersionSizeRules) {
    d.min_size = f.text();
    d.size_increment = f.text();
    d.suggested_size_increment = f.text();
  }
  return reply;
}

// Counts are bounded by FieldCursor::count against the fields left, so a corrupt count fails the
// cursor and gives zero iterations rather than a huge loop.
SymbolSamples symbol_samples(FieldCursor& f, int sv) {
  SymbolSamples samples;
  samples.request_id = f.int32();
  const auto n = f.count("contract description");
  for (std::size_t i = 0; i < n && f.ok(); ++i) {
    ContractDescription description;
    Contract& c = description.contract;
    c.con_id = f.int64();
    c.symbol = f.text();
    c.sec_type = f.text();
    c.primary_exchange = f.text();
    c.currency = f.text();
    const auto types = f.count("derivative security type");
    for (std::size_t t = 0; t < types && f.ok(); ++t) {
      description.derivative_sec_types.push_back(f.text());
    }
    // Description and issuer id exist only from kServerVersionSymbolDescription on.
    if (sv >= kServerVersionSymbolDescription) {
      c.description = f.text();
      c.issuer_id = f.text();
    }
    samples.descriptions.push_back(std::move(description));
  }
  return samples;
}

}  // namespace quendrix::tws::decode

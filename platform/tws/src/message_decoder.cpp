/*
 * decode_message reads the numeric message id from the first field and passes the cursor to the
 * decoder for that id; unknown ids become OtherMessage without reading further. If the cursor ends
 * in error, the result is an Undecodable carrying the id, a request or order id found by peek_id
 * when its position is known, and the cursor's reason.
 */
#include <fmt/format.h>

#include <charconv>

#include "tws/decoders.h"
#include "tws/message_ids.h"
#include "tws/server_versions.h"

namespace quendrix::tws {

namespace decode {

ExecDetails exec_details(FieldCursor& f, int sv) {
  // From kServerVersionLastLiquidity on no version field is sent and version takes the server
  // version's value, so each version test below compares against that.
  const int version = sv >= kServerVersionLastLiquidity ? sv : f.int32();
  ExecDetails details;
  details.request_id = version >= 7 ? f.int32() : -1;
  Execution& e = details.execution;
  e.order_id = f.int32();
  contract_fields(f, details.contract, version >= 9, version >= 10);
  e.exec_id = f.text();
  e.time = f.text();
  e.account = f.text();
  e.exchange = f.text();
  e.side = f.text();
  e.shares = f.quantity();
  e.price = f.number();
  e.perm_id = f.int64();
  e.client_id = f.int32();
  e.liquidation = f.int32();
  if (version >= 6) {
    e.cum_qty = f.quantity();
    e.avg_price = f.number();
  }
  if (version >= 8) e.order_ref = f.text();
  if (version >= 9) {
    e.ev_rule = f.text();
    e.ev_multiplier = f.number();
  }
  if (sv >= kServerVersionModels) e.model_code = f.text();
  if (sv >= kServerVersionLastLiquidity) e.last_liquidity = f.int32();
  return details;
}

namespace {

OrderStatus order_status(FieldCursor& f, int sv) {
  // The leading version field exists only before kServerVersionMarketCapPrice.
  if (sv < kServerVersionMarketCapPrice) f.skip();  // version
  OrderStatus s;
  s.order_id = f.int32();
  s.status = f.text();
  s.filled = f.quantity();
  s.remaining = f.quantity();
  s.avg_fill_price = f.number();
  s.perm_id = f.int64();
  s.parent_id = f.int32();
  s.last_fill_price = f.number();
  s.client_id = f.int32();
  s.why_held = f.text();
  if (sv >= kServerVersionMarketCapPrice) s.mkt_cap_price = f.number();
  return s;
}

ErrorNotice error_notice(FieldCursor& f, int sv) {
  f.skip();  // version
  ErrorNotice e;
  e.id = f.int32();
  e.code = f.int32();
  e.message = f.text();
  // The reject JSON is read only when a field is left, so a shorter error message from a new
  // server still decodes.
  if (sv >= kServerVersionAdvancedOrderReject && !f.at_end())
    e.advanced_order_reject_json = f.text();
  return e;
}

PositionRow position(FieldCursor& f) {
  const int version = f.int32();
  PositionRow row;
  row.account = f.text();
  // Position rows always carry the multiplier; the trading class needs version 2.
  contract_fields(f, row.contract, true, version >= 2);
  row.position = f.quantity();
  if (version >= 3) row.avg_cost = f.number();
  return row;
}

AccountSummaryRow account_summary(FieldCursor& f) {
  f.skip();  // version
  AccountSummaryRow row;
  row.request_id = f.int32();
  row.account = f.text();
  row.tag = f.text();
  row.value = f.text();
  row.currency = f.text();
  return row;
}

PnlUpdate pnl(FieldCursor& f, int sv) {
  PnlUpdate update;
  update.request_id = f.int32();
  update.daily_pnl = f.number();
  // Unrealized and realized PnL exist only from their server versions on and are read as optional
  // numbers.
  if (sv >= kServerVersionUnrealizedPnl) update.unrealized_pnl = f.optional_number();
  if (sv >= kServerVersionRealizedPnl) update.realized_pnl = f.optional_number();
  return update;
}

CommissionReport commission_report(FieldCursor& f) {
  f.skip();  // version
  CommissionReport r;
  r.exec_id = f.text();
  r.commission = f.optional_number();
  r.currency = f.text();
  r.realized_pnl = f.optional_number();
  r.yield = f.optional_number();
  r.yield_redemption_date = f.int32();
  return r;
}

// Reads a message with a version field and one id after it.
template <class T>
T versioned_id(FieldCursor& f) {
  f.skip();
  return T{f.int32()};
}

Incoming decode_known(int id, FieldCursor& f, int sv) {
  switch (id) {
    case in::kOrderStatus:
      return order_status(f, sv);
    case in::kError:
      return error_notice(f, sv);
    case in::kOpenOrder:
      return open_order(f, sv);
    case in::kNextValidId:
      f.skip();  // version
      return NextValidId{f.int64()};
    case in::kContractDetails:
      return contract_details(f, sv);
    case in::kExecDetails:
      return exec_details(f, sv);
    case in::kManagedAccounts:
      f.skip();
      return ManagedAccounts{f.text()};
    case in::kContractDetailsEnd:
      return versioned_id<ContractDetailsEnd>(f);
    case in::kOpenOrderEnd:
      return OpenOrderEnd{};
    case in::kCommissionReport:
      return commission_report(f);
    case in::kCurrentTime:
      f.skip();  // version
      return CurrentTime{f.int64()};
    case in::kPosition:
      return position(f);
    case in::kPositionEnd:
      return PositionEnd{};
    case in::kAccountSummary:
      return account_summary(f);
    case in::kAccountSummaryEnd:
      return versioned_id<AccountSummaryEnd>(f);
    case in::kSymbolSamples:
      return symbol_samples(f, sv);
    case in::kPnl:
      return pnl(f, sv);
    default:
      // Unknown ids read nothing more, so the cursor stays ok and they are never Undecodable.
      return OtherMessage{id};
  }
}

// Where the request or order id sits in a message, so that a message that
// does not parse can still fail the read waiting for it.
std::optional<std::int32_t> peek_id(int id, std::string_view payload, int sv) {
  int skip = -1;
  switch (id) {
    case in::kOrderStatus:
      skip = sv < kServerVersionMarketCapPrice ? 1 : 0;
      break;
    case in::kError:
      skip = 1;
      break;
    case in::kOpenOrder:
      skip = sv < kServerVersionOrderContainer ? 1 : 0;
      break;
    case in::kContractDetails:
      skip = sv >= kServerVersionSizeRules ? 0 : 1;
      break;
    case in::kContractDetailsEnd:
    case in::kAccountSummary:
    case in::kAccountSummaryEnd:
      skip = 1;
      break;
    case in::kSymbolSamples:
    case in::kPnl:
      skip = 0;
      break;
    default:
      return std::nullopt;
  }
  FieldReader reader(payload);
  // Reads with its own FieldReader from the payload start, independent of where the failed cursor
  // stopped.
  if (!reader.skip(1 + static_cast<std::size_t>(skip))) return std::nullopt;
  auto value = reader.int32();
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

}  // namespace decode

Incoming decode_message(std::string_view payload, int server_version) {
  FieldCursor fields(payload);
  // A separate FieldReader looks at the first field without moving the cursor.
  const auto id_text = FieldReader(payload).view();
  int id = 0;
  if (!id_text || id_text->empty()) return Undecodable{0, std::nullopt, "message without an id"};
  const auto [end, ec] = std::from_chars(id_text->data(), id_text->data() + id_text->size(), id);
  // The whole field must be digits, e.g. "12a" is rejected rather than read as 12.
  if (ec != std::errc{} || end != id_text->data() + id_text->size()) {
    return Undecodable{0, std::nullopt, "message without a numeric id"};
  }
  // The cursor skips the id so each decoder starts at the message's first own field.
  fields.skip();
  Incoming message = decode::decode_known(id, fields, server_version);
  if (fields.ok()) return message;
  return Undecodable{id, decode::peek_id(id, payload, server_version),
                     fmt::format("message {}: {}", id, fields.error()->message)};
}

}  // namespace quendrix::tws

/*
 * Encodes outgoing TWS requests as framed field lists. Each request starts a FieldWriter through
 * message with its id and, where the message still carries one, a version number, appends its
 * fields, and hands it to framed, which finishes the writer and frames the text. Requests that
 * depend on the server version take it as an argument and either add fields only at newer versions
 * or return a ServerVersion error from too_old before anything is written.
 */
#include "tws/requests.h"

#include <fmt/format.h>

#include "expected/try.h"
#include "tws/message_ids.h"
#include "tws/request_fields.h"
#include "tws/server_versions.h"
#include "tws/wire_format.h"

namespace quendrix::tws::request {

namespace {

TwsResult<std::string> framed(FieldWriter&& writer) {
  // QUENDRIX_TRY returns finish's error early, so frame only ever sees completed field text.
  return frame(QUENDRIX_TRY(std::move(writer).finish()));
}

// With no version the message carries only its id, as reqPnL, cancelPnL and reqMatchingSymbols do
// here.
FieldWriter message(int id, std::optional<int> version = std::nullopt) {
  FieldWriter w;
  w.integer(id);
  if (version) w.integer(*version);
  return w;
}

TwsError too_old(std::string_view what, int needed, int server_version) {
  return TwsError{TwsErrorKind::ServerVersion,
                  fmt::format("{} needs TWS server version {} or later; connected to {}", what,
                              needed, server_version),
                  0};
}

}  // namespace

void write_contract(FieldWriter& w, const Contract& c) {
  // This is the wire order of the contract fields; callers append their own fields right after
  // trading_class. A zero strike goes out as an empty field, so zero and unset are sent alike.
  w.integer(c.con_id)
      .text(c.symbol)
      .text(c.sec_type)
      .text(c.last_trade_date_or_contract_month)
      .optional_number(c.strike == 0.0 ? std::nullopt : std::optional(c.strike))  // empty: unset
      .text(c.right)
      .text(c.multiplier)
      .text(c.exchange)
      .text(c.primary_exchange)
      .text(c.currency)
      .text(c.local_symbol)
      .text(c.trading_class);
}

std::string handshake(int min_version, int max_version) {
  // The explicit length 4 keeps the NUL in the prefix, which a plain literal would cut off; the
  // prefix goes unframed, then the range is framed, e.g. min 100 and max 187 give v100..187.
  return std::string("API\0", 4) + frame(fmt::format("v{}..{}", min_version, max_version));
}

// The chained calls yield a reference into the temporary writer, so std::move is needed to hand it
// to framed.
TwsResult<std::string> start_api(std::int32_t client_id) {
  // Version 2 carries the optional-capabilities text, sent empty.
  return framed(std::move(message(out::kStartApi, 2).integer(client_id).empty()));
}

TwsResult<std::string> managed_accounts() { return framed(message(out::kReqManagedAccts, 1)); }

TwsResult<std::string> positions() { return framed(message(out::kReqPositions, 1)); }

TwsResult<std::string> cancel_positions() { return framed(message(out::kCancelPositions, 1)); }

TwsResult<std::string> current_time() { return framed(message(out::kReqCurrentTime, 1)); }

TwsResult<std::string> account_summary(std::int32_t request_id, std::string_view group,
                                       std::string_view tags) {
  return framed(
      std::move(message(out::kReqAccountSummary, 1).integer(request_id).text(group).text(tags)));
}

TwsResult<std::string> cancel_account_summary(std::int32_t request_id) {
  return framed(std::move(message(out::kCancelAccountSummary, 1).integer(request_id)));
}

TwsResult<std::string> all_open_orders() { return framed(message(out::kReqAllOpenOrders, 1)); }

TwsResult<std::string> pnl(int server_version, std::int32_t request_id, std::string_view account,
                           std::string_view model_code) {
  // The check comes before any field is written, so an old server gets only an error and no bytes.
  if (server_version < kServerVersionPnl) {
    return std::unexpected(too_old("reqPnL", kServerVersionPnl, server_version));
  }
  return framed(
      std::move(message(out::kReqPnl).integer(request_id).text(account).text(model_code)));
}

TwsResult<std::string> cancel_pnl(std::int32_t request_id) {
  return framed(std::move(message(out::kCancelPnl).integer(request_id)));
}

TwsResult<std::string> cancel_order(int server_version, std::int32_t order_id,
                                    std::string_view manual_cancel_time) {
  auto w = message(out::kCancelOrder, 1);
  w.integer(order_id);
  // Below kServerVersionManualOrderTime the field is not written, so a nonempty manual cancel time
  // is dropped.
  if (server_version >= kServerVersionManualOrderTime) w.text(manual_cancel_time);
  return framed(std::move(w));
}

TwsResult<std::string> matching_symbols(int server_version, std::int32_t request_id,
                                        std::string_view pattern) {
  if (server_version < kServerVersionMatchingSymbols) {
    return std::unexpected(
        too_old("reqMatchingSymbols", kServerVersionMatchingSymbols, server_version));
  }
  return framed(std::move(message(out::kReqMatchingSymbols).integer(request_id).text(pattern)));
}

TwsResult<std::string> contract_details(int server_version, std::int32_t request_id,
                                        const Contract& c) {
  // Message version 8; the include-expired flag and security id follow the contract, and issuer_id
  // is added only at kServerVersionSymbolDescription or later.
  auto w = message(out::kReqContractDetails, 8);
  w.integer(request_id);
  write_contract(w, c);
  w.boolean(c.include_expired).text(c.sec_id_type).text(c.sec_id);
  if (server_version >= kServerVersionSymbolDescription) w.text(c.issuer_id);
  return framed(std::move(w));
}

}  // namespace quendrix::tws::request

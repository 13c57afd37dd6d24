/*
 * Supplies the field tables that the generic record reader uses for the broker's account, metrics,
 * market-data and symbol-search records, plus thin entry points that read bodies into those types.
 * Each record_def specialization binds JSON keys to members through FieldDef entries, each with a
 * converter, and wraps them in one named RecordDef that lives for the rest of the program.
 * AccountsBody and SuggestResponse nest DxTradeAccount and DxTradeSuggest through opt_record and
 * record_list, so reading them also relies on the nested tables. The entry functions only forward
 * to record_from_json, records_from_json or record_from_text for their type.
 */
#include "records/wire_records_json.h"

#include "records/account_json.h"

namespace quendrix {

template <>
const RecordDef<DxTradeAccount>& record_def<DxTradeAccount>() {
  // One entry per JSON key, giving the member it fills and the converter that reads it; id is the
  // only entry here that is given an explicit Presence.
  static constexpr FieldDef<DxTradeAccount> kFields[] = {
      field<&DxTradeAccount::id, json_value>("id", Presence::Required),
      field<&DxTradeAccount::accountCode, opt_text>("accountCode"),
      field<&DxTradeAccount::paperMoney, opt_bool>("paperMoney"),
      field<&DxTradeAccount::cashType, opt_text>("cashType"),
      field<&DxTradeAccount::tradeAssetTypes, opt_text_list>("tradeAssetTypes"),
      field<&DxTradeAccount::currency, opt_text>("currency"),
  };
  // A function-local static is built once, on the first call, and that initialisation is
  // thread-safe by the language rules; every later call returns the same object. kFields is static
  // too, so it outlives def.
  static const RecordDef<DxTradeAccount> def("DxTradeAccount", kFields);
  return def;
}

template <>
const RecordDef<AccountsBody>& record_def<AccountsBody>() {
  // currentAccount is read through DxTradeAccount's own table and carries
  // Presence::RequiredInArray; availableAccounts is a list of records of that same type.
  static constexpr FieldDef<AccountsBody> kFields[] = {
      field<&AccountsBody::currentAccount, opt_record<DxTradeAccount>>("currentAccount",
                                                                       Presence::RequiredInArray),
      field<&AccountsBody::availableAccounts, record_list<DxTradeAccount>>("availableAccounts"),
  };
  static const RecordDef<AccountsBody> def("AccountsBody", kFields);
  return def;
}

template <>
const RecordDef<AccountMetricsBody>& record_def<AccountMetricsBody>() {
  static constexpr FieldDef<AccountMetricsBody> kFields[] = {
      field<&AccountMetricsBody::allMetrics, opt_record<AccountMetrics>>("allMetrics"),
  };
  static const RecordDef<AccountMetricsBody> def("AccountMetricsBody", kFields);
  return def;
}

template <>
const RecordDef<ShortLocateDestinationsBody>& record_def<ShortLocateDestinationsBody>() {
  static constexpr FieldDef<ShortLocateDestinationsBody> kFields[] = {
      field<&ShortLocateDestinationsBody::destinationCodes, text_list>("destinationCodes"),
  };
  static const RecordDef<ShortLocateDestinationsBody> def("ShortLocateDestinationsBody", kFields);
  return def;
}

template <>
const RecordDef<QuoteWire>& record_def<QuoteWire>() {
  // The three prices use strict_f64 while symbol and date use optional converters, so the two
  // kinds of field are read by different rules.
  static constexpr FieldDef<QuoteWire> kFields[] = {
      field<&QuoteWire::symbol, opt_text>("symbol"),
      field<&QuoteWire::bid, strict_f64>("bid"),
      field<&QuoteWire::ask, strict_f64>("ask"),
      field<&QuoteWire::markPrice, strict_f64>("markPrice"),
      field<&QuoteWire::date, opt_i64>("date"),
  };
  static const RecordDef<QuoteWire> def("QuoteWire", kFields);
  return def;
}

template <>
const RecordDef<TradeWire>& record_def<TradeWire>() {
  // last is the only price in this record and uses strict_f64; the counts and the time use
  // opt_i64.
  static constexpr FieldDef<TradeWire> kFields[] = {
      field<&TradeWire::symbol, opt_text>("symbol"),
      field<&TradeWire::last, strict_f64>("last"),
      field<&TradeWire::volume, opt_i64>("volume"),
      field<&TradeWire::quantity, opt_i64>("quantity"),
      field<&TradeWire::time, opt_i64>("time"),
      field<&TradeWire::lastDirection, opt_i64>("lastDirection"),
  };
  static const RecordDef<TradeWire> def("TradeWire", kFields);
  return def;
}

template <>
const RecordDef<SummaryWire>& record_def<SummaryWire>() {
  static constexpr FieldDef<SummaryWire> kFields[] = {
      field<&SummaryWire::symbol, opt_text>("symbol"),
      field<&SummaryWire::dayHigh, strict_f64>("dayHigh"),
      field<&SummaryWire::dayLow, strict_f64>("dayLow"),
      field<&SummaryWire::dayOpen, strict_f64>("dayOpen"),
      field<&SummaryWire::dayClosePrice, strict_f64>("dayClosePrice"),
      field<&SummaryWire::prevDayClose, strict_f64>("prevDayClose"),
      field<&SummaryWire::openInterest, opt_i64>("openInterest"),
      field<&SummaryWire::quantity, opt_i64>("quantity"),
  };
  static const RecordDef<SummaryWire> def("SummaryWire", kFields);
  return def;
}

template <>
const RecordDef<DxTradeSuggest>& record_def<DxTradeSuggest>() {
  // Here id is read with opt_json_value, whereas DxTradeAccount reads its id with json_value and
  // marks it Required.
  static constexpr FieldDef<DxTradeSuggest> kFields[] = {
      field<&DxTradeSuggest::id, opt_json_value>("id"),
      field<&DxTradeSuggest::name, opt_text>("name"),
      field<&DxTradeSuggest::description, opt_text>("description"),
      field<&DxTradeSuggest::type, opt_text>("type"),
  };
  static const RecordDef<DxTradeSuggest> def("DxTradeSuggest", kFields);
  return def;
}

template <>
const RecordDef<SuggestResponse>& record_def<SuggestResponse>() {
  static constexpr FieldDef<SuggestResponse> kFields[] = {
      field<&SuggestResponse::suggests, record_list<DxTradeSuggest>>("suggests"),
  };
  static const RecordDef<SuggestResponse> def("SuggestResponse", kFields);
  return def;
}

// The parsed value is taken by value and moved into the reader, so a caller passing with std::move
// gives it up.
Result<AccountsBody> accounts_body_from_json(JsonValue body) {
  return record_from_json<AccountsBody>(std::move(body));
}

Result<AccountMetricsBody> account_metrics_body_from_json(JsonValue body) {
  return record_from_json<AccountMetricsBody>(std::move(body));
}

Result<ShortLocateDestinationsBody> short_locate_destinations_body_from_json(JsonValue body) {
  return record_from_json<ShortLocateDestinationsBody>(std::move(body));
}

// The vector-returning readers use records_from_json, reading a body of several QuoteWire records
// rather than one.
Result<std::vector<QuoteWire>> quote_wires_from_json(JsonValue body) {
  return records_from_json<QuoteWire>(std::move(body));
}

Result<std::vector<TradeWire>> trade_wires_from_json(JsonValue body) {
  return records_from_json<TradeWire>(std::move(body));
}

Result<std::vector<SummaryWire>> summary_wires_from_json(JsonValue body) {
  return records_from_json<SummaryWire>(std::move(body));
}

// Unlike the readers above, this one starts from the raw text and not from an already parsed
// JsonValue.
Result<SuggestResponse> suggest_response_from_text(std::string_view text) {
  return record_from_text<SuggestResponse>(text);
}

}  // namespace quendrix

/*
 * Declares the record_def specializations defined in wire_records_json.cpp and the functions that
 * read broker bodies into the record types. The specializations must be declared here because C++
 * requires an explicit specialization to be seen before any use that would otherwise instantiate
 * the primary template, so every file that reads these types has to include this header.
 */
#pragma once

#include <string_view>
#include <vector>

#include "core_error.h"
#include "json/json_value.h"
#include "json/record_reader.h"
#include "records/wire_records.h"

namespace quendrix {

template <>
const RecordDef<DxTradeAccount>& record_def<DxTradeAccount>();
template <>
const RecordDef<AccountsBody>& record_def<AccountsBody>();
template <>
const RecordDef<AccountMetricsBody>& record_def<AccountMetricsBody>();
template <>
const RecordDef<ShortLocateDestinationsBody>& record_def<ShortLocateDestinationsBody>();
template <>
const RecordDef<QuoteWire>& record_def<QuoteWire>();
template <>
const RecordDef<TradeWire>& record_def<TradeWire>();
template <>
const RecordDef<SummaryWire>& record_def<SummaryWire>();
template <>
const RecordDef<DxTradeSuggest>& record_def<DxTradeSuggest>();
template <>
const RecordDef<SuggestResponse>& record_def<SuggestResponse>();

// Push bodies, read from parsed values; all or nothing.
Result<AccountsBody> accounts_body_from_json(JsonValue body);
Result<AccountMetricsBody> account_metrics_body_from_json(JsonValue body);
Result<ShortLocateDestinationsBody> short_locate_destinations_body_from_json(JsonValue body);
// These three read a body holding many records into a vector; the three above read one record
// each.
Result<std::vector<QuoteWire>> quote_wires_from_json(JsonValue body);
Result<std::vector<TradeWire>> trade_wires_from_json(JsonValue body);
Result<std::vector<SummaryWire>> summary_wires_from_json(JsonValue body);

// The symbol-search answer straight from its text.
Result<SuggestResponse> suggest_response_from_text(std::string_view text);

}  // namespace quendrix

/*
 * Symbol search and instrument lookup. Each builds a GET URL with the user's text percent-encoded,
 * reads the answer text through exchange_text, then parses it as JSON. A parse failure becomes an
 * Io error quoting the reader's message.
 */
#include <fmt/format.h>

#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/json_to_text.h"
#include "dxtrade/session/query_encoding.h"
#include "dxtrade/session/session_http.h"
#include "records/instrument_json.h"
#include "records/wire_records_json.h"

namespace quendrix::dxtrade {
namespace {

CoreError unreadable_json(const CoreError& reader_error) {
  return CoreError::io(fmt::format("Failed to read JSON: {}", reader_error.text()));
}

SymbolSuggestion to_suggestion(DxTradeSuggest suggest) {
  SymbolSuggestion suggestion;
  // A missing or JSON-null id leaves the suggestion's id unset; any other JSON value is turned to
  // text by json_to_text.
  if (suggest.id && !suggest.id->is_null()) suggestion.id = json_to_text(*suggest.id);
  suggestion.name = std::move(suggest.name);
  suggestion.description = std::move(suggest.description);
  suggestion.type = std::move(suggest.type);
  return suggestion;
}

}  // namespace

Result<std::vector<SymbolSuggestion>> DxTradeBroker::search_symbols(std::string_view query) {
  auto text = exchange_text(http::Method::Get,
                            fmt::format("{}/api/suggest?text={}", base_url_, percent_encode(query)),
                            std::nullopt);
  // The exchange's own error is passed on as it is, not wrapped as a JSON failure.
  if (!text) return std::unexpected(std::move(text.error()));
  auto answer = suggest_response_from_text(*text);
  if (!answer) return std::unexpected(unreadable_json(answer.error()));
  std::vector<SymbolSuggestion> suggestions;
  // One allocation for the whole list. Each suggest is moved out, so `answer` is not read
  // afterwards.
  suggestions.reserve(answer->suggests.size());
  for (DxTradeSuggest& suggest : answer->suggests)
    suggestions.push_back(to_suggestion(std::move(suggest)));
  return suggestions;
}

Result<Instrument> DxTradeBroker::get_instrument(std::string_view symbol) {
  auto text = exchange_text(
      http::Method::Get,
      fmt::format("{}/api/instruments/info?symbol={}&timezoneOffset=-300&withExDividends=true",
                  base_url_, percent_encode(symbol)),
      std::nullopt);
  if (!text) return std::unexpected(std::move(text.error()));
  auto instrument = instrument_from_text(*text);
  if (!instrument) return std::unexpected(unreadable_json(instrument.error()));
  return std::move(*instrument);
}

}  // namespace quendrix::dxtrade

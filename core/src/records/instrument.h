/*
 * Holds the Instrument record, a plain value type in which every member may be absent, so a
 * partial JSON object still maps onto it.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quendrix {

// One tradable instrument. Members are named and ordered as the JSON keys.
struct Instrument {
  // Read with json_to_opt_text rather than opt_text, unlike the other text members.
  std::optional<std::string> id{};
  std::optional<std::string> symbol{};
  std::optional<std::string> description{};
  std::optional<std::string> type{};
  std::optional<std::string> subtype{};
  std::optional<std::string> currency{};
  std::optional<std::int32_t> currencyPrecision{};
  std::optional<std::int32_t> precision{};
  std::optional<double> pipsSize{};
  std::optional<double> quantityIncrement{};
  std::optional<std::int32_t> quantityPrecision{};
  std::optional<double> priceIncrement{};
  std::optional<double> lotSize{};
  std::optional<double> multiplier{};
  std::optional<bool> open{};
  std::optional<std::string> tradingHours{};
  // A std::map, so entries stay sorted by key and each key appears once.
  std::optional<std::map<std::string, std::string>> additionalFields{};

  friend bool operator==(const Instrument&, const Instrument&) = default;
};

}  // namespace quendrix

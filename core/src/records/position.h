#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_value.h"

namespace quendrix {

// The broker's key of a position.
struct PositionKey {
  std::optional<std::string> instrumentId{};
  std::optional<std::string> positionCode{};

  friend bool operator==(const PositionKey&, const PositionKey&) = default;
};

// One open position of an account. Members are named and ordered as the JSON keys.
struct Position {
  std::optional<std::string> uid{};
  std::optional<std::string> accountId{};
  std::optional<PositionKey> positionKey{};
  std::optional<double> quantity{};
  std::optional<double> cost{};
  std::optional<double> costBasis{};
  std::optional<double> openCost{};
  std::optional<double> marginRate{};
  std::optional<std::int64_t> time{};
  std::optional<std::int64_t> modifiedTime{};
  std::optional<std::string> userLogin{};
  std::optional<JsonValue> takeProfit{};
  std::optional<JsonValue> stopLoss{};
  std::optional<std::string> symbol{};

  friend bool operator==(const Position&, const Position&) = default;
};

}  // namespace quendrix

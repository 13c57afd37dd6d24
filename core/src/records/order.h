#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"

namespace quendrix {

// One leg of an order. Members are named and ordered as the JSON keys.
struct OrderLeg {
  std::optional<std::string> instrument{};
  std::optional<std::string> positionEffect{};
  std::optional<double> price{};
  std::optional<double> legRatio{};
  std::optional<double> quantity{};
  std::optional<double> filledQuantity{};
  std::optional<double> remainingQuantity{};
  std::optional<double> averagePrice{};

  friend bool operator==(const OrderLeg&, const OrderLeg&) = default;
};

// An order as the broker last reported it. Every field may be absent; the
// member order is the array form and the written form.
struct Order {
  std::optional<std::string> account{};
  std::optional<std::string> orderId{};
  std::optional<std::string> orderCode{};
  std::optional<std::int64_t> version{};
  std::optional<std::string> clientOrderId{};
  std::optional<std::string> actionCode{};
  std::optional<std::int64_t> legCount{};
  std::optional<std::string> type{};
  std::optional<std::string> instrument{};
  std::optional<std::string> status{};
  std::optional<bool> finalStatus{};
  std::optional<std::string> side{};
  std::optional<std::string> tif{};
  std::optional<std::vector<OrderLeg>> legs{};
  std::optional<std::string> issueTime{};
  std::optional<std::string> transactionTime{};
  std::optional<std::string> orderChainId{};
  std::optional<double> quantity{};
  std::optional<double> limitPrice{};
  std::optional<double> averagePrice{};
  std::optional<double> filledQuantity{};
  std::optional<double> remainingQuantity{};
  std::optional<std::string> timeInForce{};
  std::optional<JsonValue> instruments{};
  std::optional<std::int64_t> createdTime{};
  std::optional<std::int64_t> modifiedTime{};
  std::optional<std::int64_t> lastFillTime{};

  friend bool operator==(const Order&, const Order&) = default;
};

}  // namespace quendrix

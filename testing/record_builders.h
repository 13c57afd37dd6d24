/*
 * Builds Order, Position and AccountInfo records for tests from field structs filled with
 * designated initialisers, moving each given field across and leaving the others unset. order_of
 * and position_of do the mapping, and order() and position() wrap them for the common shapes.
 * Nested parts (an order leg, a position key) are created only when a field for them is given, so
 * an empty fields struct gives a record with those parts unset.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/account.h"
#include "records/order.h"
#include "records/position.h"

namespace quendrix::testing {

// The records tests build: name the fields a test needs, the rest stay unset.
struct OrderFields {
  std::optional<std::string> id = std::nullopt;
  std::optional<std::string> chain = std::nullopt;
  std::optional<std::int64_t> version = std::nullopt;
  std::optional<std::string> instrument = std::nullopt;
  std::optional<std::string> side = std::nullopt;
  // Given, the order has one leg with this position effect.
  std::optional<std::string> position_effect = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<double> filled_quantity = std::nullopt;
  std::optional<double> average_price = std::nullopt;
  std::optional<std::string> transaction_time = std::nullopt;
  std::optional<std::string> issue_time = std::nullopt;
};

inline Order order_of(OrderFields f) {
  Order o;
  o.orderId = std::move(f.id);
  o.orderChainId = std::move(f.chain);
  o.version = f.version;
  o.instrument = std::move(f.instrument);
  o.side = std::move(f.side);
  // Without a position effect the legs stay as a default Order has them; with one, exactly one leg
  // is made.
  if (f.position_effect) {
    o.legs = std::vector<OrderLeg>{OrderLeg{.positionEffect = std::move(f.position_effect)}};
  }
  o.status = std::move(f.status);
  o.filledQuantity = f.filled_quantity;
  o.averagePrice = f.average_price;
  o.transactionTime = std::move(f.transaction_time);
  o.issueTime = std::move(f.issue_time);
  return o;
}

// The common case: an order id and its transaction time.
inline Order order(std::string id, std::string time, std::optional<std::string> instrument = {},
                   std::optional<std::string> status = {}) {
  // Designated initialisers must follow the struct's member order, which is why transaction_time
  // comes last although it is the second argument.
  return order_of({.id = std::move(id),
                   .instrument = std::move(instrument),
                   .status = std::move(status),
                   .transaction_time = std::move(time)});
}

struct PositionFields {
  std::optional<std::string> uid = std::nullopt;
  std::optional<std::string> symbol = std::nullopt;
  std::optional<double> quantity = std::nullopt;
  // Either given, the position has a key with both.
  std::optional<std::string> instrument_id = std::nullopt;
  std::optional<std::string> position_code = std::nullopt;
};

inline Position position_of(PositionFields f) {
  Position p;
  p.uid = std::move(f.uid);
  p.symbol = std::move(f.symbol);
  p.quantity = f.quantity;
  // One of the two is enough: the other stays unset inside the key, so position_of({.position_code
  // = "X"}) gives a key whose instrumentId is empty.
  if (f.instrument_id || f.position_code) {
    p.positionKey = PositionKey{.instrumentId = std::move(f.instrument_id),
                                .positionCode = std::move(f.position_code)};
  }
  return p;
}

// The terminal's common case: a position by its symbol.
inline Position position(std::optional<std::string> symbol, std::optional<std::string> uid = {},
                         std::optional<double> quantity = {},
                         std::optional<std::string> code = {}) {
  // position() takes no instrument id, so its position has a key only when `code` is given.
  return position_of({.uid = std::move(uid),
                      .symbol = std::move(symbol),
                      .quantity = quantity,
                      .position_code = std::move(code)});
}

// Only the id is set; every other account field keeps its default.
inline AccountInfo account(std::string id) {
  AccountInfo a;
  a.id = std::move(id);
  return a;
}

}  // namespace quendrix::testing

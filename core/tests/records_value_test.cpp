/*
 * Checks that record types behave as values: a copy owns its nested vectors and JSON, and an unset
 * optional field compares unequal to one set to an empty value.
 */
#include <gtest/gtest.h>

#include "records/account.h"
#include "records/instrument.h"
#include "records/order.h"
#include "records/position.h"
#include "records/quote.h"
#include "records/symbol_suggestion.h"
#include "records/wire_records.h"

namespace quendrix {
namespace {

TEST(RecordValues, CopyIsDeepAndComparesEqual) {
  Order order;
  order.orderId = "1";
  order.legs = std::vector<OrderLeg>{OrderLeg{.instrument = "ABC"}};
  order.instruments = JsonValue::parse(R"({"ABC":{"id":1}})");
  Order copy = order;
  EXPECT_EQ(copy, order);
  (*copy.legs)[0].instrument = "XYZ";
  (*copy.instruments)["ABC"]["id"] = 2;
  // Editing the copy's leg and JSON must leave the original's "ABC" and 1 intact, so the two
  // records now differ.
  EXPECT_NE(copy, order);
  EXPECT_EQ((*order.legs)[0].instrument, "ABC");
  EXPECT_EQ((*order.instruments)["ABC"]["id"], 1);
}

TEST(RecordValues, AbsentDiffersFromEmpty) {
  // An empty vector or empty string is a present value, so it never equals the default's absent
  // field.
  EXPECT_NE(Order{}, Order{.legs = std::vector<OrderLeg>{}});
  EXPECT_NE(Position{}, Position{.uid = ""});
  EXPECT_NE(AccountInfo{}, AccountInfo{.tradeAssetTypes = std::vector<std::string>{}});
}

}  // namespace
}  // namespace quendrix

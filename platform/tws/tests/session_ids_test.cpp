// Order ids and request ids share one number space in TWS's error notices.
#include "tws/session_ids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quendrix::tws::detail {
namespace {

// Hands out ids in the order `script` names them ('o' an order id, 'r' a
// request id) and checks that no number is both, that order ids rise from
// nextValidId and that the ids say which kind they are.
void expect_apart(std::int32_t next_valid_id, const std::string& script) {
  SCOPED_TRACE(::testing::Message() << next_valid_id << " " << script);
  SessionIds ids;
  ids.next_valid_id(next_valid_id);
  std::vector<std::int32_t> orders;
  std::set<std::int32_t> requests;
  for (const char kind : script) {
    if (kind == 'o') {
      const auto id = ids.next_order_id();
      ASSERT_TRUE(id) << id.error().text();
      EXPECT_GE(*id, orders.empty() ? next_valid_id : orders.back() + 1);
      orders.push_back(*id);
    } else {
      const auto id = ids.next_request_id();
      ASSERT_TRUE(id) << id.error().text();
      EXPECT_TRUE(requests.insert(*id).second) << *id;
    }
  }
  for (const auto order : orders) {
    EXPECT_FALSE(requests.contains(order)) << order;
    EXPECT_FALSE(ids.is_request_id(order)) << order;
  }
  for (const auto request : requests) EXPECT_TRUE(ids.is_request_id(request)) << request;
}

TEST(SessionIds, NoNumberIsBothAnOrderAndARequest) {
  // As a connect and a session hand them out: the connect's summary and P&L
  // requests first, then orders among the P&L thread's summaries.
  const std::string session = "rrorroorrrooo";
  for (const std::int32_t first :
       {1, 999'999'998, 1'000'000'000, 1'000'000'001, 1'000'000'003, 2'000'000'000}) {
    expect_apart(first, session);
    expect_apart(first, "oooorrrroooo");
  }
}

TEST(SessionIds, OrderIdsFollowNextValidIdWhenNoRequestIsInTheWay) {
  SessionIds ids;
  ids.next_valid_id(101);
  EXPECT_EQ(ids.next_request_id().value(), kFirstRequestId);
  EXPECT_EQ(ids.next_order_id().value(), 101);
  EXPECT_EQ(ids.next_order_id().value(), 102);
  // A later nextValidId moves them on, never back.
  ids.next_valid_id(500);
  EXPECT_EQ(ids.next_order_id().value(), 500);
  ids.next_valid_id(7);
  EXPECT_EQ(ids.next_order_id().value(), 501);
  EXPECT_FALSE(ids.is_request_id(-1));
}

}  // namespace
}  // namespace quendrix::tws::detail

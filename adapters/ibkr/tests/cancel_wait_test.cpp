/*
 * Checks wait_for_cancel against scripted reply streams for order 7. Each case feeds a fixed list
 * of replies, and an optional stream end, through a FilledStream and waits at most 20 ms. Success
 * comes only from a Cancelled or ApiCancelled status or TWS notice 202. A refusal, a closed
 * session, silence or a fill each give their own error text.
 */
#include "ibkr/broker/cancel_wait.h"

#include <chrono>

#include <gtest/gtest.h>

#include "filled_stream.h"

namespace quendrix::ibkr {
namespace {

using namespace std::chrono_literals;
using testing::closed_end;
using testing::FilledStream;

// Every case waits on order 7, so only the status text differs between these replies.
tws::OrderStatus status(const char* text) {
  tws::OrderStatus s;
  s.order_id = 7;
  s.status = text;
  return s;
}

TEST(WaitForCancel, OnlyAConfirmationIsSuccess) {
  // This text covers two cases: a stream that says nothing, and one that carries only a fill and
  // an open order.
  const std::string not_confirmed =
      "config error: Cancel of order 7 was sent but TWS has not confirmed it";
  struct Case {
    const char* name;
    std::vector<tws::CancelReply> replies;
    std::optional<tws::StreamEnd> end;
    std::optional<std::string> error;  // none: success
  } cases[] = {
      {"cancelled after other statuses",
       {status("PreSubmitted"), status("Submitted"), status("Cancelled")},
       {},
       {}},
      {"api cancelled", {status("ApiCancelled")}, {}, {}},
      {"TWS's cancel notice", {tws::ErrorNotice{7, 202, "Order Canceled - reason:", ""}}, {}, {}},
      {"warnings are skipped",
       {tws::ErrorNotice{7, 2109, "Order Event Warning", ""}, status("Cancelled")},
       {},
       {}},
      {"refused by TWS",
       {status("Filled"),
        tws::ErrorNotice{7, 10148, "OrderId 7 that needs to be cancelled cannot be cancelled", ""}},
       {},
       "config error: Failed to cancel order: TWS error 10148: OrderId 7 that needs to be "
       "cancelled cannot be cancelled"},
      {"session closed",
       {status("PreSubmitted")},
       closed_end(),
       "config error: Failed to cancel order: connection closed by TWS"},
      {"no answer", {}, {}, not_confirmed},
      {"only a fill", {status("Filled"), tws::OpenOrder{}}, {}, not_confirmed},
  };
  for (auto& c : cases) {
    FilledStream<tws::CancelReply> replies(c.replies, c.end);
    // The 20 ms bound keeps the cases that never confirm short.
    const auto result = wait_for_cancel(replies.stream, 7, 20ms);
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().display(), *c.error) << c.name;
    } else {
      // gtest evaluates the streamed message only when the check fails, so result.error() is read
      // only when the result actually holds an error.
      EXPECT_TRUE(result) << c.name << ": " << result.error().display();
    }
  }
}

}  // namespace
}  // namespace quendrix::ibkr

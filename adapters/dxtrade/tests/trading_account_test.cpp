/*
 * Tests how TradingAccount decides which account requests may go to. Each case starts from a store
 * whose account list makes paper account 4411002 current. It then feeds steps in order: pushed
 * StateEvents go through follow, and switches the trader made go through switch_accepted. The
 * first two tests check what the last follow returned, what current() reports afterwards, and what
 * current_for gives for the account the header shows. The third test drives a FakeDxTrade broker
 * and checks that place, cancel and close all fail with the same error while the fake platform
 * records no request.
 */
#include "dxtrade/broker/trading_account.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "session_fixture.h"

namespace quendrix::dxtrade {
namespace {

using E = StateEvent;

// Only id and paperMoney are set, which is all the live-account guard in these cases looks at.
AccountInfo paper(std::string id) { return {.id = std::move(id), .paperMoney = true}; }
AccountInfo live(std::string id) { return {.id = std::move(id), .paperMoney = false}; }

// Paper 4411002 (current) and 4411003, live 5500001.
E::Accounts listed(std::optional<AccountInfo> current) {
  // The current entry is passed in separately from the list, so a case can make it differ from the
  // listed entry with the same id. For example, listed(live("4411002")) lists 4411002 as paper but
  // makes it current as live.
  return {{paper("4411002"), paper("4411003"), live("5500001")}, std::move(current)};
}

// Every case in the first two tests starts here; the first test asserts current() is 4411002
// before any step.
AppState connected_on_4411002() {
  AppState state = AppState::create();
  state.apply(listed(paper("4411002")));
  return state;
}

// A step for a switch the platform took on the trader's behalf, fed to switch_accepted instead of
// follow.
struct SwitchAccepted {
  std::string id;
};
using Step = std::variant<StateEvent, SwitchAccepted>;

// The expected error both from current() and from every broker request whenever the list names no
// current account.
const CoreError kNoCurrent =
    CoreError::not_sent("No account is current on the platform — nothing sent");

TEST(TradingAccount, FollowsThePushesAsTheStoreShowsThem) {
  const struct {
    const char* name;
    // Passed to the TradingAccount constructor; only the "live allowed" case sets it, and there a
    // live current account is returned as the current id rather than ending the session.
    bool allow_live;
    std::vector<Step> steps;
    // What following the last step says: the session's end, or nothing.
    std::optional<CoreError> ends;
    // Either the id current() reports after all steps, or the error it gives instead. For example,
    // "switch taken, not yet shown" accepts 4411003, and a later list still naming 4411002 leaves
    // it at switching_refusal("4411003").
    Result<std::string> current;
  } cases[] = {
      {"list makes the live account current",
       false,
       {listed(live("5500001"))},
       CoreError::live_account_guard("5500001", false),
       std::unexpected(CoreError::live_account_guard("5500001", false))},
      {"switch to the live account",
       false,
       {E::AccountSwitched{"5500001"}},
       CoreError::live_account_guard("5500001", false),
       std::unexpected(CoreError::live_account_guard("5500001", false))},
      {"the current account turns live",
       false,
       {listed(live("4411002"))},
       CoreError::live_account_guard("4411002", false),
       std::unexpected(CoreError::live_account_guard("4411002", false))},
      {"no account current",
       false,
       {listed(std::nullopt)},
       std::nullopt,
       std::unexpected(kNoCurrent)},
      {"live allowed", true, {listed(live("5500001"))}, std::nullopt, "5500001"},
      {"switch to an account not listed changes nothing",
       false,
       {E::AccountSwitched{"4411009"}},
       std::nullopt,
       "4411002"},
      {"switch taken, not yet shown",
       false,
       {SwitchAccepted{"4411003"}, E::Orders{"4411002", {}}, listed(paper("4411002"))},
       std::nullopt,
       std::unexpected(switching_refusal("4411003"))},
      {"switch shown by the switch message",
       false,
       {SwitchAccepted{"4411003"}, E::AccountSwitched{"4411003"}},
       std::nullopt,
       "4411003"},
      {"switch shown by the list",
       false,
       {SwitchAccepted{"4411003"}, listed(paper("4411003"))},
       std::nullopt,
       "4411003"},
      {"switch to the account already current",
       false,
       {SwitchAccepted{"4411002"}},
       std::nullopt,
       "4411002"},
  };
  for (const auto& t : cases) {
    TradingAccount account(connected_on_4411002(), t.allow_live);
    ASSERT_EQ(account.current(), "4411002") << t.name;
    std::optional<CoreError> ends;
    for (const Step& step : t.steps) {
      if (const auto* accepted = std::get_if<SwitchAccepted>(&step)) {
        account.switch_accepted(accepted->id);
        // A switch is not a push, so it discards the result of any earlier follow; only the last
        // follow's answer is compared. A case ending in a switch therefore expects no end.
        ends.reset();
      } else {
        // follow returns the error that ends the session, such as the live-account guard, or
        // nothing.
        ends = account.follow(std::get<StateEvent>(step));
      }
    }
    EXPECT_EQ(ends, t.ends) << t.name;
    EXPECT_EQ(account.current(), t.current) << t.name;
  }
}

// A request names the account the header shows: it goes only to that
// account, and only while the pushes, as the reader has them, make it
// current. The header lags behind them while the screen catches up.
TEST(TradingAccount, RequestsGoOnlyToTheAccountTheyName) {
  // shown is the account id the header displays, handed to current_for; account is the id it
  // allows or the refusal it gives.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
    Result<std::string> account;
  } cases[] = {
      {"the header's account", {}, "4411002", "4411002"},
      {"the platform switched on its own",
       {E::AccountSwitched{"4411003"}},
       "4411002",
       std::unexpected(moved_account_refusal("4411003"))},
      {"the platform's list made another current",
       {listed(paper("4411003"))},
       "4411002",
       std::unexpected(moved_account_refusal("4411003"))},
      {"the trader's switch shown by the pushes, not yet by the header",
       {SwitchAccepted{"4411003"}, E::AccountSwitched{"4411003"}},
       "4411002",
       std::unexpected(switching_refusal("4411003"))},
      {"the header caught up", {E::AccountSwitched{"4411003"}}, "4411003", "4411003"},
      {"no account in the header", {}, "", std::unexpected(moved_account_refusal("4411002"))},
  };
  for (const auto& t : cases) {
    TradingAccount account(connected_on_4411002(), false);
    for (const Step& step : t.steps) {
      if (const auto* accepted = std::get_if<SwitchAccepted>(&step)) {
        account.switch_accepted(accepted->id);
      } else {
        (void)account.follow(std::get<StateEvent>(step));
      }
    }
    // With the header on 4411002 after the platform moved to 4411003, the result is
    // moved_account_refusal("4411003"). An empty header is refused with moved_account_refusal
    // naming 4411002, the account still current.
    EXPECT_EQ(account.current_for(t.shown), t.account) << t.name;
  }
}

// Nothing reaches the platform while no account may be traded on, nor for a
// request naming another account than the platform has current.
TEST(TradingAccount, BrokerSendsNothingWhileNoAccountMayBeTraded) {
  using testing::FakeDxTrade;
  // Each case leaves the platform in a state where no request may be sent, and names the error all
  // three request kinds must give.
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
    CoreError error;
  } cases[] = {
      {"switching", {SwitchAccepted{"PAPER-2"}}, "PAPER-1", switching_refusal("PAPER-2")},
      {"no current account", {E::Accounts{{paper("PAPER-1")}, std::nullopt}}, "", kNoCurrent},
      {"live current",
       {E::Accounts{{live("LIVE-1")}, live("LIVE-1")}},
       "LIVE-1",
       CoreError::live_account_guard("LIVE-1", false)},
      {"the platform moved, the header not yet",
       {E::AccountSwitched{"PAPER-2"}},
       "PAPER-1",
       moved_account_refusal("PAPER-2")},
  };
  for (const auto& t : cases) {
    FakeDxTrade dx(false);
    auto broker = dx.broker("PAPER-1");
    for (const Step& step : t.steps) {
      if (const auto* accepted = std::get_if<SwitchAccepted>(&step)) {
        // The steps go to dx.trading, the account state the broker consults, so its refusals
        // follow these steps.
        dx.trading->switch_accepted(accepted->id);
      } else {
        (void)dx.trading->follow(std::get<StateEvent>(step));
      }
    }
    // The error must be exactly the one current_for or current() would give for the same state.
    EXPECT_EQ(broker->place_order(t.shown, "AAPL", "BUY", "LIMIT", 1, 1.0, "DAY", {}, {}),
              std::unexpected(t.error))
        << t.name;
    EXPECT_EQ(broker->cancel_order(t.shown, "9001"), std::unexpected(t.error)) << t.name;
    EXPECT_EQ(broker->close_position(t.shown, "POS-AAPL", "AAPL"), std::unexpected(t.error))
        << t.name;
    // The refusal happens before anything is written, so the fake platform's request log must stay
    // empty.
    EXPECT_TRUE(dx.platform.requests().empty()) << t.name;
  }
}

}  // namespace
}  // namespace quendrix::dxtrade

#include "fake_dxtrade/scenarios.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

#include "fake_dxtrade/account_scenarios.h"
#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/fill_in_storm.h"
#include "fake_dxtrade/fx_figures.h"
#include "fake_dxtrade/long_figures.h"
#include "fake_dxtrade/order_flood.h"
#include "fake_dxtrade/selection_scenarios.h"
#include "fake_dxtrade/state_floods.h"
#include "fake_dxtrade/stop_scenarios.h"

namespace quendrix::testing {
namespace {

constexpr std::size_t kFloodOrders = 1'000'000;
// Orders of one ORDERS message of some 15 MB, under the push channel's 16 MiB cap.
constexpr std::size_t kOneFrameOrders = 67'000;
// After the connect's snapshot has been read, so the flood comes as events.
constexpr std::chrono::milliseconds kFloodDelay{4'000};
// Pushed after a state flood: once the screen shows it, the flood is applied.
constexpr std::string_view kFloodMarkerEquity = "424242.5";

// The dxtrade scenario, its push channel then sending `flood` (frames), the
// first of them kFloodDelay after the snapshot.
void flood_after_snapshot(FakePlatform& platform, const DxTradeFakeSetup& setup,
                          std::vector<std::string> flood) {
  DxTradeFake fake(platform, setup);
  std::vector<PushStep> steps;
  for (std::string& frame : snapshot_frames(setup, setup.current_account))
    steps.push_back(PushStep::text(std::move(frame)));
  bool first = true;
  for (std::string& frame : flood) {
    steps.push_back(PushStep::text(std::move(frame)));
    if (std::exchange(first, false)) steps.back().after(kFloodDelay);
  }
  platform.set_push_script(std::move(steps));
}

// `orders` new orders, `per_message` to a message.
void order_flood(FakePlatform& platform, std::size_t orders, std::size_t per_message) {
  const DxTradeFakeSetup setup;
  flood_after_snapshot(platform, setup,
                       order_flood_frames(setup.current_account, orders, per_message));
}

// `envelopes`, then the current account's equity as kFloodMarkerEquity, on
// the connect's push connection after its switch: sent before it, they would
// be followed (and the marker and accounts overwritten) by the snapshot that
// the switch pushes anew.
void state_flood(FakePlatform& platform, std::vector<std::string> envelopes) {
  DxTradeFakeSetup setup;
  envelopes.push_back(equity_marker_envelope(setup.current_account, kFloodMarkerEquity));
  setup.after_first_switch = packed_frames(envelopes);
  DxTradeFake(platform, std::move(setup));
}

// An account list without a current account, then `flood` (envelopes):
// what it names for other accounts is held back.
void held_back_flood(FakePlatform& platform, std::vector<std::string> flood) {
  std::vector<std::string> envelopes;
  std::vector<std::string> listed;
  for (const FakeAccount& account : DxTradeFakeSetup{}.accounts) listed.push_back(account.id);
  envelopes.push_back(accounts_without_current_envelope(listed));
  for (std::string& envelope : flood) envelopes.push_back(std::move(envelope));
  state_flood(platform, std::move(envelopes));
}

// The dxtrade scenario with a password of quote, backslash and non-ASCII,
// echoed by a refused login and by the 401 of the user "locked-out"; a
// cookie set by the marketdata answer and a flag cookie set by the landing
// page, echoed by the pre-check answer and the failing order history.
void secret_echoes(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.password = "pa\"ss\\w0rd-\u00e9";
  setup.echo_password = true;
  setup.unauthorized_users = {"locked-out"};
  setup.marketdata_cookie = "ROT=rotated-secret-123";
  setup.flag_cookie = "consent=true";
  setup.echo_cookies = true;
  DxTradeFake(platform, std::move(setup));
}

// The dxtrade scenario whose pre-check answer holds a window-title change,
// screen and history clears, a line break, a right-to-left override and a
// line separator, and whose current account's id holds the last two, as a
// hostile or broken platform might send them.
void terminal_controls(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.precheck_body =
      "{\"margin\":\"\x1B]0;peer-title\x07\x1B[2J\x1B[3J\u202E12-34\u2028\",\r\n"
      "\"commission\":1.0}";
  setup.current_account = "PAPER\u202E12-34\u2028";
  setup.accounts = {{setup.current_account, true}, {"PAPER-2", true}};
  DxTradeFake(platform, std::move(setup));
}

void closes_after_snapshot(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.close_after_snapshot = true;
  DxTradeFake(platform, std::move(setup));
}

void deaf_after_snapshot(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.deaf_push = true;
  DxTradeFake(platform, std::move(setup));
}

void quoted_at(FakePlatform& platform, FakeQuote quote) {
  DxTradeFakeSetup setup;
  setup.quote = quote;
  DxTradeFake(platform, std::move(setup));
}

void cut_trading_answers(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.cut_trading_answers = true;
  DxTradeFake(platform, std::move(setup));
}

void late_order_answers(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.order_answer_delay = std::chrono::seconds(5);
  DxTradeFake(platform, std::move(setup));
}

// The dxtrade scenario quoting EURUSD and XAUUSD by their own figures, and
// ZERO at 0 (bid and ask) and -1 (last).
void symbol_quotes(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  setup.quotes = {{"EURUSD", {1.08447, 1.08467, 1.08457}},
                  {"XAUUSD", {2331.05, 2331.45, 2331.25}},
                  {"ZERO", {0.0, 0.0, -1.0}}};
  DxTradeFake(platform, std::move(setup));
}

// The dxtrade scenario, its orders answered 15 s late while `flood`
// (envelopes) is pushed, then the order FILLED.
void flood_during_order(FakePlatform& platform, const std::vector<std::string>& flood) {
  DxTradeFakeSetup setup;
  setup.order_answer_delay = std::chrono::seconds(15);
  for (std::string& frame : packed_frames(flood))
    setup.before_fill.push_back(PushStep::text(std::move(frame)));
  DxTradeFake(platform, std::move(setup));
}

struct Scenario {
  std::string_view name;
  std::function<void(FakePlatform&)> set_up;
};

// Each scenario names what the platform does; add one line per scenario.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"empty", [](FakePlatform&) {}},
      // Two paper accounts, a position, a working order, quotes on subscription.
      {"dxtrade", [](FakePlatform& platform) { DxTradeFake(platform, DxTradeFakeSetup{}); }},
      // The dxtrade scenario, then kFloodOrders new orders, a thousand to a message.
      {"orders-million",
       [](FakePlatform& platform) { order_flood(platform, kFloodOrders, 1'000); }},
      // The dxtrade scenario, then kFloodOrders new orders, each in a message of its own.
      {"order-flood", [](FakePlatform& platform) { order_flood(platform, kFloodOrders, 1); }},
      // The dxtrade scenario, then kOneFrameOrders new orders in one message of one frame.
      {"orders-frame",
       [](FakePlatform& platform) { order_flood(platform, kOneFrameOrders, kOneFrameOrders); }},
      // The dxtrade scenario, then 2,500,000 (or 1,000,000) instruments, a thousand to a
      // message, then an equity of 424242.5.
      {"instruments-flood",
       [](FakePlatform& platform) {
         state_flood(platform, instrument_flood_envelopes(2'500'000, 1'000));
       }},
      {"instruments-million",
       [](FakePlatform& platform) {
         state_flood(platform, instrument_flood_envelopes(1'000'000, 1'000));
       }},
      // The dxtrade scenario, then metrics of 1,000,000 other accounts, then an equity of 424242.5.
      {"metrics-flood",
       [](FakePlatform& platform) { state_flood(platform, metrics_flood_envelopes(1'000'000)); }},
      // The dxtrade scenario, then 100,000 accounts besides the current one, then an equity
      // of 424242.5.
      {"accounts-flood",
       [](FakePlatform& platform) {
         state_flood(platform,
                     {accounts_flood_envelope(100'000, DxTradeFakeSetup{}.current_account)});
       }},
      // The dxtrade scenario, then an account list without a current account, then
      // kFloodOrders orders (or positions) of other accounts, a thousand to an
      // account, then an equity of 424242.5.
      {"held-back-orders-flood",
       [](FakePlatform& platform) {
         held_back_flood(platform, other_accounts_order_envelopes(kFloodOrders, 1'000));
       }},
      {"held-back-positions-flood",
       [](FakePlatform& platform) {
         held_back_flood(platform, other_accounts_position_envelopes(kFloodOrders, 1'000));
       }},
      // The dxtrade scenario echoing its password and cookies in answers.
      {"secret-echoes", secret_echoes},
      // The dxtrade scenario, each push connection closed right after its snapshot.
      {"closes-after-snapshot", closes_after_snapshot},
      // The dxtrade scenario, its push channels silent after their snapshot, not even
      // answering a ping, as behind a dead link.
      {"silent-push", deaf_after_snapshot},
      // The dxtrade scenario, its push channels sending nothing after their snapshot and
      // answering pings (what the dxtrade scenario does; named for the runs that rely on it).
      {"quiet-push", [](FakePlatform& platform) { DxTradeFake(platform, DxTradeFakeSetup{}); }},
      // The dxtrade scenario, EURUSD, XAUUSD and ZERO quoted by figures of their own.
      {"symbol-quotes", symbol_quotes},
      // The dxtrade scenario, its pre-check answer holding terminal controls, its
      // account id bidi controls.
      {"terminal-controls", terminal_controls},
      // The dxtrade scenario, every symbol quoted at 0/0/0, at -1/-1/-1, or at
      // 2331.05/2331.45/2331.25.
      {"zero-quotes",
       [](FakePlatform& platform) {
         quoted_at(platform, {0.0, 0.0, 0.0});
       }},
      {"negative-quotes",
       [](FakePlatform& platform) {
         quoted_at(platform, {-1.0, -1.0, -1.0});
       }},
      {"gold-quotes",
       [](FakePlatform& platform) {
         quoted_at(platform, {2331.05, 2331.45, 2331.25});
       }},
      // The dxtrade scenario, each order answered 5 s after it came.
      {"late-order-answers", late_order_answers},
      // The dxtrade scenario, each order, cancel and close carried out and pushed, then its
      // connection cut before any byte of the answer.
      {"cut-trading-answers", cut_trading_answers},
      {"very-late-order-answers", very_late_order_answers},
      // The dxtrade scenario, then working orders of 100000 at 104250.25 and 12500 at 38950.
      {"long-figures", long_figure_orders},
      // The dxtrade scenario, then FX positions, orders and quotes of many digits; an order
      // for more than 2 is refused for margin.
      {"fx-figures", fx_figures},
      // The dxtrade scenario, each order answered 5 s late, filled after a positions storm.
      {"fill-in-positions-storm", fill_in_positions_storm},
      // Orders and positions that change on cue (POST /cue/<name>); see selection_scenarios.h.
      {"selection-pushes", selection_pushes},
      // Two positions of one symbol and instruments with quantity steps; see selection_scenarios.h.
      {"hedged-book", hedged_book},
      // Paper 4411002 (current) and 4411003, live 5500001 (its switch refused).
      {"three-accounts", three_accounts},
      // The three accounts; the terminal's refresh is answered by pushing 5500001 current, a
      // switch to it, 4411002's paper flag turned false, or no current account.
      {"refresh-makes-live-current", refresh_makes_live_current},
      {"refresh-switches-to-live", refresh_switches_to_live},
      {"refresh-turns-current-live", refresh_turns_current_live},
      {"refresh-leaves-no-current", refresh_leaves_no_current},
      // The three accounts; after a switch to 4411003, 4411002's orders come late.
      {"switch-then-left-orders", switch_followed_by_left_orders},
      // The three accounts; a switch to 4411003 confirmed only at the next refresh, its
      // account id a JSON string or a JSON number.
      {"switch-confirmed-on-refresh",
       [](FakePlatform& platform) { switch_confirmed_on_refresh(platform, false); }},
      {"switch-confirmed-as-number",
       [](FakePlatform& platform) { switch_confirmed_on_refresh(platform, true); }},
      // The three accounts; POST /cue/reorder pushes them listed in another order.
      {"accounts-reorder-on-cue", accounts_reordered_on_cue},
      // The three accounts; an order answered 6 s late while quotes, 32,768 instruments and
      // then a switch to 4411003, a list naming it current, or one naming 5500001 are pushed.
      {"switch-behind-instruments",
       [](FakePlatform& platform) {
         DxTradeFake(platform, account_change_behind_instruments("switch"));
       }},
      {"accounts-behind-instruments",
       [](FakePlatform& platform) {
         DxTradeFake(platform, account_change_behind_instruments("accounts"));
       }},
      {"live-behind-instruments",
       [](FakePlatform& platform) {
         DxTradeFake(platform, account_change_behind_instruments("live"));
       }},
      // The dxtrade scenario, its order answered 15 s late while quotes of 1,000,000 distinct
      // symbols (or 2,500,000 instruments, a thousand to a message) are pushed, then the
      // order FILLED.
      {"quotes-during-order",
       [](FakePlatform& platform) {
         flood_during_order(platform, quote_flood_envelopes(1'000'000, 1'000));
       }},
      {"instruments-during-order",
       [](FakePlatform& platform) {
         flood_during_order(platform, instrument_flood_envelopes(2'500'000, 1'000));
       }},
  };
  return all;
}

}  // namespace

bool apply_scenario(std::string_view name, FakePlatform& platform) {
  for (const auto& scenario : scenarios()) {
    if (scenario.name == name) {
      scenario.set_up(platform);
      return true;
    }
  }
  return false;
}

std::vector<std::string> scenario_names() {
  std::vector<std::string> names;
  for (const auto& scenario : scenarios()) names.emplace_back(scenario.name);
  return names;
}

}  // namespace quendrix::testing

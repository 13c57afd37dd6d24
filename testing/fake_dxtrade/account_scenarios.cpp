/*
 * Builds named DXtrade account scenarios on a FakePlatform. Each public function installs the
 * three-account setup through DxTradeFake, or returns such a setup, and may then register extra
 * handlers whose answers push scripted frames. Every frame is a type, accountId and body envelope
 * passed through push_frame, built here from fixed figures for account lists, metrics, positions
 * and orders. The history and switch handlers are registered after DxTradeFake has registered its
 * own handlers for the same paths.
 */
#include "fake_dxtrade/account_scenarios.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/state_floods.h"

namespace quendrix::testing {
namespace {

using nlohmann::json;

// kLeft and kOther are paper accounts and kLive is the live one; three_account_setup makes kLeft
// current and refuses switches to kLive.
constexpr const char* kLeft = "4411002";
constexpr const char* kOther = "4411003";
constexpr const char* kLive = "5500001";

DxTradeFakeSetup three_account_setup() {
  DxTradeFakeSetup setup;
  // Each pair is an account id and its paper flag.
  setup.accounts = {{kLeft, true}, {kOther, true}, {kLive, false}};
  setup.current_account = kLeft;
  setup.refused_switches = {kLive};
  return setup;
}

// Unlike account_json in dxtrade_routes, this entry trades FOREX and always carries paperMoney.
json account(const std::string& id, bool paper) {
  return {{"id", id},
          {"accountCode", id},
          {"cashType", "MARGIN"},
          {"currency", "USD"},
          {"tradeAssetTypes", json::array({"FOREX"})},
          {"paperMoney", paper}};
}

// account_id is JSON so that callers can pass null for account-wide messages, or a number as
// switch_confirmed_on_refresh does.
std::string frame(std::string_view type, const json& account_id, json body) {
  return push_frame(
      json{{"type", type}, {"accountId", account_id}, {"body", std::move(body)}}.dump());
}

// The account list, with `current` (and its paper flag) or none current.
std::string accounts_frame(std::optional<std::string> current, bool current_paper = true,
                           json listed = json::array({account(kLeft, true), account(kOther, true),
                                                      account(kLive, false)})) {
  // With no current account the list carries a JSON null currentAccount, which
  // refresh_leaves_no_current relies on.
  json now = current ? account(*current, current_paper) : json(nullptr);
  return frame("ACCOUNTS", nullptr, {{"currentAccount", now}, {"availableAccounts", listed}});
}

std::string metrics_frame(const std::string& id, double equity) {
  return frame("ACCOUNT_METRICS", id,
               {{"allMetrics", {{"equity", equity}, {"availableFunds", equity}, {"openPl", 0.0}}}});
}

// The cost is quantity times costBasis: 1000 × 1.08 = 1080.
std::string position_frame(const std::string& id, const std::string& symbol) {
  return frame("POSITIONS", id,
               json::array({{{"uid", "POS-" + symbol},
                             {"accountId", id},
                             {"positionKey", {{"positionCode", "POS-" + symbol}}},
                             {"quantity", 1000},
                             {"cost", 1080.0},
                             {"costBasis", 1.08},
                             {"symbol", symbol}}}));
}

json order(const std::string& id, const std::string& symbol, double price) {
  return {{"orderId", id},        {"orderChainId", id},          {"type", "LIMIT"},
          {"instrument", symbol}, {"status", "WORKING"},         {"quantity", 1000},
          {"side", "BUY"},        {"remainingQuantity", 1000},   {"limitPrice", price},
          {"timeInForce", "GTC"}, {"createdTime", 1765000000000}};
}

std::string orders_frame(const std::string& id, json orders) {
  return frame("ORDERS", id, std::move(orders));
}

// The order history request plays `on_call(n)` for its n-th call (from 1).
void on_history(FakePlatform& platform, std::function<std::vector<PushStep>(int)> on_call) {
  // The counter and mutex are held by shared pointers so that every copy of the handler counts
  // together, and concurrent requests still get distinct call numbers.
  auto calls = std::make_shared<int>(0);
  auto mutex = std::make_shared<std::mutex>();
  platform.route("POST", "/api/orders/historyToOrders",
                 [&platform, calls, mutex, on_call = std::move(on_call)](const RecordedRequest&) {
                   int call = 0;
                   {
                     std::lock_guard lock(*mutex);
                     call = ++*calls;
                   }
                   // The steps are pushed while the request is being handled, so they are queued
                   // before the empty 200 answer goes back.
                   for (PushStep& step : on_call(call)) platform.push(std::move(step));
                   return FakeResponse::text(200, "");
                 });
}

std::vector<PushStep> texts(std::vector<std::string> frames) {
  std::vector<PushStep> steps;
  for (std::string& text : frames) steps.push_back(PushStep::text(std::move(text)));
  return steps;
}

void pushed_on_refresh(FakePlatform& platform, std::vector<std::string> frames) {
  DxTradeFake(platform, three_account_setup());
  // Every history request, not only the first, pushes the same frames again.
  on_history(platform, [frames = std::move(frames)](int) { return texts(frames); });
}

// Switches are answered at once and push nothing: the connect's own needs
// nothing pushed (its snapshot came with the connection), a later one is
// confirmed as the scenario says.
void quiet_switches(FakePlatform& platform) {
  // Registered after DxTradeFake's own switch route for the same path; this handler changes no
  // state and pushes nothing.
  platform.route("POST", "/api/accounts/switch",
                 [](const RecordedRequest&) { return FakeResponse::text(200, ""); });
}

// What the platform pushes to change the account in the scenarios behind
// instruments.
std::vector<std::string> account_change_frames(std::string_view change) {
  // The "live" change ends after the metrics, with no position frame.
  if (change == "live") return {accounts_frame(kLive, false), metrics_frame(kLive, 900000.0)};
  // Any change other than "switch" or "live" takes the account-list branch.
  std::string made_current = change == "switch"
                                 ? frame("ACCOUNT_SWITCHED", nullptr, {{"accountId", kOther}})
                                 : accounts_frame(kOther);
  return {std::move(made_current), metrics_frame(kOther, 50125.25),
          position_frame(kOther, "EURUSD")};
}

}  // namespace

void three_accounts(FakePlatform& platform) { DxTradeFake(platform, three_account_setup()); }

void refresh_makes_live_current(FakePlatform& platform) {
  pushed_on_refresh(platform, {accounts_frame(kLive, false), metrics_frame(kLive, 900000.0),
                               position_frame(kLive, "GBPUSD")});
}

void refresh_switches_to_live(FakePlatform& platform) {
  pushed_on_refresh(platform, {frame("ACCOUNT_SWITCHED", nullptr, {{"accountId", kLive}}),
                               metrics_frame(kLive, 900000.0)});
}

void refresh_turns_current_live(FakePlatform& platform) {
  // kLeft stays current with paperMoney false, while the available list still shows it as paper.
  pushed_on_refresh(platform, {accounts_frame(kLeft, false)});
}

void refresh_leaves_no_current(FakePlatform& platform) {
  pushed_on_refresh(platform, {accounts_frame(std::nullopt), metrics_frame(kLive, 900000.0)});
}

void switch_followed_by_left_orders(FakePlatform& platform) {
  DxTradeFake(platform, three_account_setup());
  quiet_switches(platform);
  on_history(platform, [](int) {
    std::vector<PushStep> steps;
    // Only this first step carries an after() delay; the account list and the new account's frames
    // follow it.
    steps.push_back(
        PushStep::text(orders_frame(kLeft, json::array({order("80123400", "US30", 38000.0),
                                                        order("80123401", "GBPUSD", 1.25)})))
            .after(std::chrono::milliseconds(50)));
    for (PushStep& step :
         texts({accounts_frame(kOther), metrics_frame(kOther, 50125.25),
                position_frame(kOther, "EURUSD"),
                orders_frame(kOther, json::array({order("80124000", "XAUUSD", 2300.0)}))}))
      steps.push_back(std::move(step));
    return steps;
  });
}

void switch_confirmed_on_refresh(FakePlatform& platform, bool as_number) {
  DxTradeFake(platform, three_account_setup());
  quiet_switches(platform);
  on_history(platform, [as_number](int call) {
    // Call 1 is the history request that follows the switch. Every later call pushes the
    // confirmation again.
    if (call < 2) return std::vector<PushStep>{};
    // 4411003 as a number is the same id as kOther written as text.
    const json id = as_number ? json(4411003) : json(kOther);
    return texts({frame("ACCOUNT_SWITCHED", nullptr, {{"accountId", id}}),
                  metrics_frame(kOther, 50125.25), position_frame(kOther, "EURUSD")});
  });
}

void accounts_reordered_on_cue(FakePlatform& platform) {
  DxTradeFake(platform, three_account_setup());
  platform.route("POST", "/cue/reorder", [&platform](const RecordedRequest&) {
    const json reordered =
        json::array({account(kOther, true), account(kLeft, true), account(kLive, false)});
    // kLeft stays current; only the order of the listed accounts changes.
    platform.push(PushStep::text(accounts_frame(kLeft, true, reordered)));
    return FakeResponse::text(200, "");
  });
}

DxTradeFakeSetup account_change_behind_instruments(std::string_view change) {
  DxTradeFakeSetup setup = three_account_setup();
  // Orders are answered 6 s late. The order route pushes before_fill between the WORKING and
  // FILLED order frames, so this traffic lands while the answer is still pending.
  setup.order_answer_delay = std::chrono::seconds(6);
  std::vector<std::string> envelopes = quote_flood_envelopes(5'000, 100);
  // 32 × 1,024 = 32,768 instruments at 1,024 per envelope gives 32 INSTRUMENTS messages, appended
  // after the quote flood.
  for (std::string& instruments : instrument_flood_envelopes(32 * 1'024, 1'024))
    envelopes.push_back(std::move(instruments));
  std::vector<std::string> frames = packed_frames(envelopes);
  // The account change frames go after the packed flood, so they arrive behind all the quotes and
  // instruments.
  for (std::string& changed : account_change_frames(change)) frames.push_back(std::move(changed));
  setup.before_fill = texts(std::move(frames));
  return setup;
}

}  // namespace quendrix::testing

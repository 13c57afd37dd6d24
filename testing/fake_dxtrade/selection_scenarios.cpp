/*
 * Sets up two scenarios. hedged_book pushes, after the first account switch, instrument settings
 * and four positions, two of them of one symbol. selection_pushes keeps one account's orders and
 * positions in a SelectionBook, pushes its opening book after the first switch, then registers
 * POST /cue/<name> routes that ask the book for steps and play them, and a cancel route that marks
 * an order CANCELLED and pushes it. The book's mutex serializes cues and cancels, and newer_time
 * keeps each update later than the one before.
 */
#include "fake_dxtrade/selection_scenarios.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {
namespace {

using nlohmann::json;

// Wall-clock milliseconds since the epoch, the unit of every order time here.
std::int64_t now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string frame_of(std::string_view type, const std::string& account, json body) {
  return push_frame(json{{"type", type}, {"accountId", account}, {"body", std::move(body)}}.dump());
}

json working_order(const std::string& account, const std::string& id, const std::string& symbol,
                   std::int64_t time) {
  // A one-lot BUY LIMIT at 100.0, WORKING; its chain id equals its order id, which is what the
  // cancel route looks up.
  return {{"account", account},  {"orderId", id},        {"orderChainId", id},
          {"type", "LIMIT"},     {"instrument", symbol}, {"side", "BUY"},
          {"status", "WORKING"}, {"quantity", 1},        {"remainingQuantity", 1},
          {"filledQuantity", 0}, {"limitPrice", 100.0},  {"timeInForce", "GTC"},
          {"createdTime", time}, {"modifiedTime", time}};
}

json position(const std::string& account, const std::string& symbol, int instrument,
              double quantity) {
  // uid and position code both come from the symbol, so this gives one position per symbol; held()
  // below takes the code separately.
  return {{"uid", "POS-" + symbol},
          {"accountId", account},
          {"positionKey", {{"instrumentId", instrument}, {"positionCode", "POS-" + symbol}}},
          {"quantity", quantity},
          {"cost", 1000.0},
          {"costBasis", 100.0},
          {"symbol", symbol}};
}

// The account's orders and positions as the cues change them.
struct SelectionBook {
  FakePlatform* platform = nullptr;
  std::string account;
  std::mutex mutex;
  // A std::map keyed by id text, so order_stream walks ids in lexicographic order.
  std::map<std::string, json> orders;
  // The first time of the account's orders: cues count on from it.
  std::int64_t base = now_millis() - 3'600'000;
  std::int64_t newest = 0;
  std::int64_t oldest = 0;
  // Cue-made orders count up from 2001, past the initial 1001 to 1003.
  int next_id = 2001;

  // Newer than every order so far, orders placed on the platform included.
  std::int64_t newer_time() { return newest = std::max(newest + 1'000, now_millis()); }

  // Stores the order under the next id and returns a copy of it.
  json new_order(const std::string& symbol, std::int64_t time) {
    const std::string id = std::to_string(next_id++);
    return orders[id] = working_order(account, id, symbol, time);
  }

  std::string orders_frame(std::vector<json> list) const {
    return frame_of("ORDERS", account, json(std::move(list)));
  }

  std::string positions_frame(std::vector<json> list) const {
    return frame_of("POSITIONS", account, json(std::move(list)));
  }

  json positions_held(bool xauusd) const {
    std::vector<json> list = {position(account, "EURUSD", 3001, 10000)};
    if (xauusd) list.push_back(position(account, "XAUUSD", 3002, -2));
    return list;
  }

  std::vector<std::string> initial_frames() {
    const std::vector<std::pair<std::string, std::string>> listed = {
        {"1001", "GBPUSD"}, {"1002", "US30"}, {"1003", "XAUUSD"}};
    std::vector<json> list;
    // Orders 1001 to 1003 a second apart: GBPUSD at base + 1000, US30 at base + 2000, XAUUSD at
    // base + 3000.
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const auto& [id, symbol] = listed[i];
      list.push_back(orders[id] = working_order(account, id, symbol,
                                                base + 1'000 * static_cast<std::int64_t>(i + 1)));
    }
    // newer_time takes max(newest + 1000, now), so the first update after this gets the current
    // time and each later one at least a second more.
    newest = base + 3'000;
    oldest = base + 1'000;
    // No lock is taken: selection_pushes calls this before any cue route exists.
    return {positions_frame(positions_held(true)), orders_frame(std::move(list))};
  }

  json filled(const std::string& id) {
    // Called only with 1001 or 1002, which initial_frames put in the map.
    json& order = orders[id];
    order["status"] = "FILLED";
    order["filledQuantity"] = 1;
    order["remainingQuantity"] = 0;
    order["averagePrice"] = 100.0;
    order["lastFillTime"] = newer_time();
    return order;
  }

  json touched(const std::string& id) {
    json& order = orders[id];
    order["modifiedTime"] = newer_time();
    return order;
  }

  // 60 updates, one in three a new order.
  std::vector<PushStep> order_stream() {
    static const std::vector<std::string> symbols = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"};
    std::vector<std::string> ids;
    // Starts from every id in the map, initial and cue-made alike.
    for (const auto& [id, order] : orders) ids.push_back(id);
    std::vector<PushStep> steps;
    for (std::size_t i = 0; i < 60; ++i) {
      json order;
      if (i % 3 == 0) {
        // Every third update is a new order, its symbol cycling: i = 0 EURUSD, 3 GBPUSD, 6 USDJPY,
        // 9 XAUUSD, 12 EURUSD again.
        order = new_order(symbols[i / 3 % symbols.size()], newer_time());
        ids.push_back(order["orderId"]);
      } else {
        // With only the initial ids, i = 1 sees four ids and touches the order just made (7 % 4 =
        // 3); i = 2 touches 1003 (14 % 4 = 2).
        order = touched(ids[i * 7 % ids.size()]);
      }
      // Times are set while the cue is handled, so frames played 50 ms apart carry times at least
      // a second apart.
      steps.push_back(PushStep::text(orders_frame({order})).after(std::chrono::milliseconds(50)));
    }
    // The stream ends with an order for STREAMEND, played without a wait.
    steps.push_back(PushStep::text(orders_frame({new_order("STREAMEND", newer_time())})));
    return steps;
  }

  // The steps a cue plays; none for a name it does not know.
  std::optional<std::vector<PushStep>> cue(const std::string& name) {
    // Held only while the steps are built; the route plays them after it is released.
    std::lock_guard lock(mutex);
    const auto one = [](std::string frame) {
      return std::vector<PushStep>{PushStep::text(std::move(frame))};
    };
    if (name == "new-order") return one(orders_frame({new_order("EURUSD", newer_time())}));
    // The first old-order is dated base, the next base - 1000, each older than every order so far.
    if (name == "old-order") return one(orders_frame({new_order("EURUSD", oldest -= 1'000)}));
    // substr(5) drops "fill-", leaving the order id.
    if (name == "fill-1002" || name == "fill-1001")
      return one(orders_frame({filled(name.substr(5))}));
    if (name == "position-in-front") {
      json list = json::array({position(account, "GBPUSD", 3003, 1)});
      for (json& held : positions_held(true)) list.push_back(std::move(held));
      return one(positions_frame(std::move(list)));
    }
    if (name == "positions-reordered") {
      json held = positions_held(true);
      return one(positions_frame({held[1], held[0]}));
    }
    if (name == "xauusd-closed") return one(positions_frame(positions_held(false)));
    if (name == "order-stream") return order_stream();
    return std::nullopt;
  }

  // The order pushed CANCELLED at a newer time; none for an order it does not hold.
  std::optional<json> cancel(const std::string& id) {
    std::lock_guard lock(mutex);
    const auto found = orders.find(id);
    if (found == orders.end()) return std::nullopt;
    found->second["status"] = "CANCELLED";
    // touched works on the same map entry, so the pushed order is CANCELLED with a new
    // modifiedTime.
    touched(id);
    platform->push(PushStep::text(orders_frame({found->second})));
    return found->second;
  }
};

// Returns the raw, undecoded value of the first name=value pair, or empty when the name is absent
// or its value is empty; for "a=1&orderChainId=1002" and orderChainId it gives "1002".
std::string query_member(const std::string& query, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (std::size_t at = 0; at < query.size();) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string pair = query.substr(at, end - at);
    if (pair.starts_with(prefix)) return pair.substr(prefix.size());
    at = end + 1;
  }
  return {};
}

// Like position, but the code is given, so two positions of one symbol can differ in uid and
// position code.
json held(const std::string& account, const std::string& symbol, const std::string& code,
          int instrument, double quantity) {
  return {{"uid", code},
          {"accountId", account},
          {"positionKey", {{"instrumentId", instrument}, {"positionCode", code}}},
          {"quantity", quantity},
          {"cost", 1000.0},
          {"costBasis", 100.0},
          {"symbol", symbol}};
}

}  // namespace

void hedged_book(FakePlatform& platform) {
  DxTradeFakeSetup setup;
  const std::string account = setup.current_account;
  setup.quotes = {{"EURUSD", {1.08447, 1.08467, 1.08457}},
                  {"XAUUSD", {2331.05, 2331.45, 2331.25}},
                  {"US30.cash", {38950.5, 38951.5, 38951.0}}};
  const json positions = json::array(
      {held(account, "EURUSD", "501", 3001, 10000), held(account, "EURUSD", "504", 3001, -4000),
       held(account, "XAUUSD", "601", 3002, -3), held(account, "US30.cash", "801", 3003, 1)});
  // Settings for XAUUSD and US30.cash only: precision 2 and 1, both with quantityIncrement 1.
  const json instruments = json::array({{{"id", 3002},
                                         {"symbol", "XAUUSD"},
                                         {"type", "METAL"},
                                         {"precision", 2},
                                         {"quantityIncrement", 1}},
                                        {{"id", 3003},
                                         {"symbol", "US30.cash"},
                                         {"type", "CFD"},
                                         {"precision", 1},
                                         {"quantityIncrement", 1}}});
  setup.after_first_switch = {frame_of("INSTRUMENTS", account, instruments),
                              frame_of("POSITIONS", account, positions)};
  DxTradeFake(platform, std::move(setup));
}

void selection_pushes(FakePlatform& platform) {
  // Every route below captures this pointer, so the book lives as long as the routes.
  auto book = std::make_shared<SelectionBook>();
  book->platform = &platform;
  DxTradeFakeSetup setup;
  book->account = setup.current_account;
  setup.after_first_switch = book->initial_frames();
  DxTradeFake(platform, std::move(setup));
  for (const std::string name :
       {"new-order", "old-order", "fill-1002", "fill-1001", "position-in-front",
        "positions-reordered", "xauusd-closed", "order-stream"}) {
    platform.route("POST", "/cue/" + name, [book, name, &platform](const RecordedRequest&) {
      auto steps = book->cue(name);
      if (!steps) return FakeResponse::text(404, "no such cue");
      for (PushStep& step : *steps) platform.push(std::move(step));
      return FakeResponse::text(200, "");
    });
  }
  platform.route("DELETE", "/api/orders/cancel", [book](const RecordedRequest& request) {
    const std::string chain = query_member(request.query, "orderChainId");
    // A held id gets 200 and its CANCELLED order pushed; any other id gets 404 NOT_FOUND with the
    // id echoed.
    if (const auto cancelled = book->cancel(chain)) {
      return FakeResponse::json(200, json{{"orderChainId", chain}, {"status", "CANCELLED"}}.dump());
    }
    return FakeResponse::json(404,
                              json{{"errorCode", "NOT_FOUND"}, {"orderChainId", chain}}.dump());
  });
}

}  // namespace quendrix::testing

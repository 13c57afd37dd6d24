/*
 * Generates many distinct working orders as raw JSON text. append_flood_order writes one order
 * object. order_envelopes groups the orders into ORDERS messages, with an account chosen for each
 * message. order_flood_frames packs those messages into push frames via packed_frames.
 * other_accounts_order_envelopes returns the messages unpacked, each for an account of its own.
 */
#include "fake_dxtrade/order_flood.h"

#include <cstdint>
#include <utility>

#include "fake_dxtrade/state_floods.h"

namespace quendrix::testing {
namespace {

constexpr std::int64_t kFirstCreated = 1'765'000'000'000;
// Coprime with every count used, so times run through all the values out of order.
constexpr std::size_t kTimeStride = 7'919;

// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on operator+ of texts.
void append_flood_order(std::string& out, std::string_view account, std::size_t index,
                        std::size_t orders) {
  // The stride spreads createdTime over kFirstCreated to kFirstCreated + orders − 1. Example: with
  // orders 10, 7919 mod 10 is 9, so indexes 0, 1, 2, 3 get offsets 0, 9, 8, 7.
  const std::int64_t created =
      kFirstCreated + static_cast<std::int64_t>((index * kTimeStride) % orders);
  // Example: index 12 gives the id "F12"; the id is unique per index.
  std::string id = std::to_string(index);
  id.insert(0, 1, 'F');
  out.append(R"({"account":")").append(account);
  out.append(R"(","orderId":")").append(id);
  out.append(R"(","orderChainId":")").append(id);
  out.append(R"(","type":"LIMIT","instrument":"AAPL","side":")");
  out.append(index % 2 == 0 ? "BUY" : "SELL");
  out.append(R"(","status":"WORKING","quantity":1,"remainingQuantity":1,"limitPrice":)");
  // Example: index 3 gives a limitPrice of 103.5. Prices repeat every 97 orders.
  out.append(std::to_string(100 + index % 97)).append(".5");
  out.append(R"(,"timeInForce":"GTC","createdTime":)").append(std::to_string(created));
  out.append("}");
}

// ORDERS messages of `per_message` orders each, message m for the account
// account_of(m).
template <class AccountOf>
std::vector<std::string> order_envelopes(std::size_t orders, std::size_t per_message,
                                         AccountOf account_of) {
  std::vector<std::string> envelopes;
  // Example: orders 5 and per_message 2 give three messages, holding orders 0–1, 2–3 and 4, with
  // message indexes 0, 1 and 2. When orders is 0, no message is made.
  for (std::size_t first = 0; first < orders; first += per_message) {
    const std::string account = account_of(first / per_message);
    std::string body;
    for (std::size_t i = first; i < orders && i < first + per_message; ++i) {
      // The first order opens the array and each later one adds a comma, so `body` always holds a
      // complete JSON array.
      body.append(body.empty() ? "[" : ",");
      append_flood_order(body, account, i, orders);
    }
    body += "]";
    std::string envelope = R"({"type":"ORDERS","accountId":")";
    envelope.append(account).append(R"(","body":)").append(body).append("}");
    envelopes.push_back(std::move(envelope));
  }
  return envelopes;
}

}  // namespace

std::vector<std::string> order_flood_frames(std::string_view account, std::size_t orders,
                                            std::size_t per_message, std::size_t frame_bytes) {
  // The lambda ignores the message index, so every message names the same account.
  return packed_frames(
      order_envelopes(orders, per_message, [&](std::size_t) { return std::string(account); }),
      frame_bytes);
}

std::vector<std::string> other_accounts_order_envelopes(std::size_t orders,
                                                        std::size_t per_message) {
  return order_envelopes(orders, per_message,
                         [](std::size_t message) { return "OTHER-" + std::to_string(message); });
}

}  // namespace quendrix::testing

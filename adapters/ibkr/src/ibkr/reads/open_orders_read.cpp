/*
 * Reads the open orders of every TWS client, keeps those of one account, and converts each into
 * the shared Order record as its openOrder message arrives. orderStatus messages met along the way
 * are kept by order id and permId, so an order picks up only a status that came before it.
 * Alongside the orders, the read collects which of them are not stocks and which belong to this
 * session's client. After the read, the own orders are sorted by order id within the slots they
 * already held, and other clients' orders stay where they arrived.
 */
#include "ibkr/reads/open_orders_read.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <variant>

#include "diagnostics.h"
#include "ibkr/reads/order_model.h"
#include "ibkr/reads/read_outcome.h"
#include "text/decimal.h"

namespace quendrix::ibkr {

namespace {

bool of_account(const tws::OpenOrder& order, std::string_view account) {
  // An order that names no account is counted as this account's.
  return order.order.account.empty() || order.order.account == account;
}

// Order ids are per client: a status belongs to the order of its id and
// permId, or, without a permId, to any order of its id.
using StatusKey = std::pair<std::int32_t, std::int64_t>;

const tws::OrderStatus* status_of(const std::map<StatusKey, tws::OrderStatus>& statuses,
                                  const tws::OpenOrder& order) {
  auto found = statuses.find({order.order_id, order.order.perm_id});
  // Falls back to the key with permId 0, which is where a status without a permId is stored. For
  // example, order 7 with permId 99 matches {7,99}, or else {7,0}.
  if (found == statuses.end()) found = statuses.find({order.order_id, 0});
  return found == statuses.end() ? nullptr : &found->second;
}

// The trader's own orders, newest (highest id) last, in the places the read
// gave the own orders: the table lists the last known first.
void own_orders_by_id(std::vector<Order>& orders, const std::vector<bool>& own) {
  // Example: own ids 12, 5 and 9 in slots 0, 2 and 3 become 5, 9 and 12 in those same slots, while
  // slot 1 keeps another client's order. An id that does not parse sorts as 0.
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    if (own[i]) slots.push_back(i);
  }
  std::vector<Order> mine;
  mine.reserve(slots.size());
  for (const std::size_t slot : slots) mine.push_back(std::move(orders[slot]));
  std::stable_sort(mine.begin(), mine.end(), [](const Order& a, const Order& b) {
    return text::parse_int32(*a.orderId).value_or(0) < text::parse_int32(*b.orderId).value_or(0);
  });
  for (std::size_t i = 0; i < slots.size(); ++i) orders[slots[i]] = std::move(mine[i]);
}

}  // namespace

OpenOrdersRead read_open_orders(tws::Client& client, std::string_view account,
                                const Timings& timings,
                                std::chrono::steady_clock::time_point deadline,
                                std::int32_t own_client_id) {
  OpenOrdersRead read;
  auto& orders = read.orders;
  auto stream = client.all_open_orders();
  if (!stream) {
    diagnostic("[ibkr] failed to fetch open orders: {}", stream.error().text());
    static_cast<ReadEnd&>(read) = end_of_refusal(stream.error());
    return read;
  }
  std::map<StatusKey, tws::OrderStatus> statuses;
  std::vector<bool> own;
  static_cast<ReadEnd&>(read) = read_until_end(
      *stream, read_deadline(timings.read_bound, deadline), "open orders",
      [&](tws::OpenOrdersReply reply) {
        std::visit(
            [&](auto& message) {
              using Message = std::decay_t<decltype(message)>;
              if constexpr (std::is_same_v<Message, tws::OpenOrder>) {
                if (!of_account(message, account)) return;
                orders.push_back(
                    ibkr_order_to_model(message, status_of(statuses, message), own_client_id));
                // own stays parallel to orders, with one flag per kept order, because it is pushed
                // only after the account filter.
                own.push_back(message.order.client_id == own_client_id);
                if (auto kind =
                        non_stock_kind(*orders.back().orderChainId, message.contract.sec_type)) {
                  read.non_stock.push_back(std::move(*kind));
                }
              } else if constexpr (std::is_same_v<Message, tws::OrderStatus>) {
                const StatusKey key{message.order_id, message.perm_id};
                // A later status for the same key replaces the earlier one.
                statuses.insert_or_assign(key, std::move(message));
              }
            },
            reply);
      });
  own_orders_by_id(orders, own);
  return read;
}

std::vector<Order> fetch_open_orders(tws::Client& client, std::string_view account,
                                     const Timings& timings) {
  return read_open_orders(client, account, timings).orders;
}

}  // namespace quendrix::ibkr

#include "ibkr/reads/open_orders_read.h"

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "diagnostics.h"
#include "ibkr/reads/order_model.h"
#include "ibkr/reads/read_outcome.h"

namespace quendrix::ibkr {

namespace {

bool of_account(const tws::OpenOrder& order, std::string_view account) {
  return order.order.account.empty() || order.order.account == account;
}

}  // namespace

OpenOrdersRead read_open_orders(tws::Client& client, std::string_view account,
                                const Timings& timings,
                                std::chrono::steady_clock::time_point deadline) {
  OpenOrdersRead read;
  auto& orders = read.orders;
  auto stream = client.all_open_orders();
  if (!stream) {
    diagnostic("[ibkr] failed to fetch open orders: {}", stream.error().text());
    static_cast<ReadEnd&>(read) = end_of_refusal(stream.error());
    return read;
  }
  std::unordered_map<std::int32_t, tws::OrderStatus> statuses;
  static_cast<ReadEnd&>(read) =
      read_until_end(*stream, read_deadline(timings.read_bound, deadline), "open orders",
                     [&](tws::OpenOrdersReply reply) {
                       std::visit(
                           [&](auto& message) {
                             using Message = std::decay_t<decltype(message)>;
                             if constexpr (std::is_same_v<Message, tws::OpenOrder>) {
                               if (!of_account(message, account)) return;
                               const auto status = statuses.find(message.order_id);
                               orders.push_back(ibkr_order_to_model(
                                   message, status == statuses.end() ? nullptr : &status->second));
                             } else if constexpr (std::is_same_v<Message, tws::OrderStatus>) {
                               statuses.insert_or_assign(message.order_id, std::move(message));
                             }
                           },
                           reply);
                     });
  return read;
}

std::vector<Order> fetch_open_orders(tws::Client& client, std::string_view account,
                                     const Timings& timings) {
  return read_open_orders(client, account, timings).orders;
}

}  // namespace quendrix::ibkr

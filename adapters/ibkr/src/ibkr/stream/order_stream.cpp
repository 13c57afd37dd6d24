#include "ibkr/stream/order_stream.h"

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "diagnostics.h"
#include "ibkr/reads/order_model.h"
#include "ibkr/stream/notice_text.h"
#include "tws/error_notice.h"

namespace quendrix::ibkr {
namespace {

// Short against the terminal's pace of taking events (a few thousand in a
// few milliseconds), so a held-back burst keeps it busy.
constexpr auto kBacklogPause = std::chrono::milliseconds(1);

// TWS's notice that an order was cancelled; the order's status says so.
constexpr std::int32_t kOrderCanceledCode = 202;

// Notices for an order id worth a line: session notices (id -1), farm and
// warning codes and the cancel confirmation are not.
bool is_order_notice(const tws::ErrorNotice& notice) {
  return notice.id >= 0 && notice.code != kOrderCanceledCode &&
         !tws::is_informational_code(notice.code) && !tws::is_connection_notice(notice.code);
}

bool is_cancelled(std::string_view status) {
  return status == "Cancelled" || status == "ApiCancelled";
}

// Every event of this loop carries one order.
StateEvent::Orders single_order_event(std::string account, Order order) {
  std::vector<Order> orders;
  orders.push_back(std::move(order));
  return StateEvent::Orders{std::move(account), std::move(orders)};
}

}  // namespace

std::optional<StateEvent::Orders> OrderTracker::take(tws::OrderUpdate update,
                                                     std::string selected_account) {
  if (const auto* notice = std::get_if<tws::ErrorNotice>(&update)) return take_notice(*notice);
  auto order = take_order(std::move(update));
  if (!order) return std::nullopt;
  return single_order_event(std::move(selected_account), std::move(*order));
}

std::optional<Order> OrderTracker::take_order(tws::OrderUpdate update) {
  if (auto* status = std::get_if<tws::OrderStatus>(&update)) {
    const std::int32_t id = status->order_id;
    const auto& stored = known_statuses_.insert_or_assign(id, std::move(*status)).first->second;
    auto order = known_orders_.find(id);
    if (order == known_orders_.end()) {
      // TWS may cancel an order placed here before confirming it (a price
      // check's cancel): the order shows as it was sent.
      if (!is_cancelled(stored.status)) return std::nullopt;
      auto placed = placed_.take(id);
      if (!placed) return std::nullopt;
      order = known_orders_.emplace(id, std::move(*placed)).first;
    }
    return ibkr_order_to_model(*order->second, &stored);
  }
  if (auto* open_order = std::get_if<tws::Boxed<tws::OpenOrder>>(&update)) {
    const std::int32_t id = (*open_order)->order_id;
    const auto& stored = known_orders_.insert_or_assign(id, std::move(*open_order)).first->second;
    const auto status = known_statuses_.find(id);
    return ibkr_order_to_model(*stored,
                               status == known_statuses_.end() ? nullptr : &status->second);
  }
  if (const auto* unreadable = std::get_if<tws::UnreadableMessage>(&update)) {
    diagnostic("[ibkr] order update dropped: message {} could not be read: {}",
               unreadable->message_id, unreadable->reason);
  }
  return std::nullopt;
}

std::optional<StateEvent::Orders> OrderTracker::take_notice(const tws::ErrorNotice& notice) {
  if (!is_order_notice(notice)) return std::nullopt;
  const std::string words = notice_words(notice);
  if (!tws::is_order_rejection_code(notice.code)) {
    diagnostic("[ibkr] order {} notice: {}", notice.id, words);
    return std::nullopt;
  }
  diagnostic("[ibkr] order {} rejected: {}", notice.id, words);
  auto placed = placed_.take(notice.id);
  if (!placed) return std::nullopt;
  std::string account = placed->order.account;
  return single_order_event(std::move(account), rejected_order_to_model(std::move(*placed), words));
}

void order_stream_loop(tws::Stream<tws::OrderUpdate>& updates, const IbkrBroker& broker,
                       const std::atomic<bool>& shutdown, const EventSender& sender,
                       std::size_t most_untaken) {
  OrderTracker tracker(broker.placed_orders());
  while (!shutdown.load(std::memory_order_relaxed)) {
    if (sender.queued() >= most_untaken) {
      std::this_thread::sleep_for(kBacklogPause);
      continue;
    }
    auto update = updates.poll();
    if (!update) {
      // A closed session sends nothing more: end so the channel can close.
      if (updates.ended()) return;
      std::this_thread::sleep_for(broker.timings().order_idle_pause);
      continue;
    }
    auto event = tracker.take(std::move(*update), broker.selected_account());
    if (!event) continue;
    if (!sender.send(std::move(*event))) return;
  }
}

void order_stream_thread(EventSender sender, tws::Stream<tws::OrderUpdate> updates,
                         std::shared_ptr<IbkrBroker> broker, ShutdownFlag shutdown) noexcept {
  try {
    order_stream_loop(updates, *broker, *shutdown, sender);
  } catch (...) {
    // Only allocation can throw here; the thread ends as after a failed send.
  }
  diagnostic("[ibkr] order stream thread exited");
}

}  // namespace quendrix::ibkr

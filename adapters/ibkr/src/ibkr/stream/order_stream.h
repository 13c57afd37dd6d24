#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "broker/event_channel.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/stream/cancel_reasons.h"
#include "ibkr/stream/placed_orders.h"
#include "records/order.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// What the order-update loop remembers: the last openOrder and the last
// orderStatus of every order id seen, for the loop's life.
class OrderTracker {
 public:
  // `own_client_id`: this session's TWS client. Another client's orders and
  // statuses (a read's answers reach the subscription too) are not followed:
  // their ids may be ours.
  explicit OrderTracker(PlacedOrders& placed, std::int32_t own_client_id = 0)
      : placed_(placed), own_client_id_(own_client_id) {}

  // The event to send for one update, if any: one order, under its own
  // account (an order that names none under the selected account). An orderStatus waits for its
  // order's openOrder; an openOrder carries the last status seen. A refusal notice for an order
  // writes one
  // "[ibkr] order {} rejected" line; when it rejects an order this session
  // placed, that order is sent as placed, rejected, for the account it went
  // to. Other notices for an order write one "[ibkr] order {} notice" line.
  // A cancel of an order placed here that TWS never confirmed sends it as
  // placed, cancelled. A cancelled order carries TWS's reason (its 202
  // notice, before or after the status, cut short) as its actionCode. An unreadable
  // message writes one line saying it was dropped.
  std::optional<StateEvent::Orders> take(tws::OrderUpdate update, std::string selected_account);

  // As take, in two steps: an update of a known order gives only its id,
  // whose event `event_of` makes later from the newest updates; a refusal
  // gives its event at once.
  using Noted = std::variant<std::monostate, std::int32_t, StateEvent::Orders>;
  Noted note(tws::OrderUpdate update);
  std::optional<StateEvent::Orders> event_of(std::int32_t order_id,
                                             std::string selected_account) const;

  // What the tracker keeps of TWS's cancel reasons.
  const CancelReasons& cancel_reasons() const { return cancel_reasons_; }

 private:
  std::optional<std::int32_t> note_order(tws::OrderUpdate update);
  Noted note_notice(const tws::ErrorNotice& notice);
  Noted note_cancel_reason(std::int32_t order_id, std::string reason);

  PlacedOrders& placed_;
  std::int32_t own_client_id_;
  // Kept in the box the update came in: no kilobyte copied or freed per order.
  std::unordered_map<std::int32_t, tws::Boxed<tws::OpenOrder>> known_orders_;
  std::unordered_map<std::int32_t, tws::OrderStatus> known_statuses_;
  // TWS's reasons for cancelling orders known here or placed here.
  CancelReasons cancel_reasons_;
};

// Turns order updates into single-order Orders events, each under its
// order's account, and TWS's notices about its link to IB's servers into
// PlatformLink events where they change it (lost while up, back while lost),
// until the shutdown flag is set, the receiver is gone
// or the session ends. While the channel is full it goes on taking updates, so that
// the subscription, which the session's reader fills beside the answers to
// reads, never backs up: an order's updates that wait meanwhile are folded
// into one event made from its newest.
void order_stream_loop(tws::Stream<tws::OrderUpdate>& updates, const IbkrBroker& broker,
                       const std::atomic<bool>& shutdown, const EventSender& sender);

// The order-update thread's body: the loop, then its exit line.
void order_stream_thread(EventSender sender, tws::Stream<tws::OrderUpdate> updates,
                         std::shared_ptr<IbkrBroker> broker, ShutdownFlag shutdown) noexcept;

}  // namespace quendrix::ibkr

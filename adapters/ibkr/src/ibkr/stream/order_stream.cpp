#include "ibkr/stream/order_stream.h"

#include <chrono>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "diagnostics.h"
#include "ibkr/reads/order_model.h"
#include "ibkr/stream/notice_text.h"
#include "ibkr/stream/platform_link.h"
#include "sync/folding_backlog.h"
#include "tws/error_notice.h"

namespace quendrix::ibkr {
namespace {

// Short against the terminal's pace of taking events (a few thousand in a
// few milliseconds), so a full channel is soon offered the waiting events.
constexpr auto kBacklogPause = std::chrono::milliseconds(1);

// Updates taken between two offers of the waiting events to a full channel.
constexpr int kUpdatesPerOffer = 4096;

// Updates waiting on the subscription from which the loop is behind TWS,
// and how many it then takes before it offers what they made: a storm that
// cycles through a large book folds only across many rounds of it.
constexpr std::size_t kBehindBy = 256;
constexpr int kUpdatesWhenBehind = 65'536;

// TWS's notice that an order was cancelled, with its reason.
constexpr std::int32_t kOrderCanceledCode = 202;

// Notices for an order id worth a line: session notices (id -1), farm and
// warning codes are not.
bool is_order_notice(const tws::ErrorNotice& notice) {
  return notice.id >= 0 && !tws::is_informational_code(notice.code) &&
         !tws::is_connection_notice(notice.code);
}

bool is_cancelled(std::string_view status) {
  return status == "Cancelled" || status == "ApiCancelled";
}

// Every event of this loop carries one order, under the order's own account
// (one that names none, under `account`): the state lists only the current
// account's, while the order log gets every one.
StateEvent::Orders single_order_event(std::string account, Order order) {
  if (order.account) account = *order.account;
  std::vector<Order> orders;
  orders.push_back(std::move(order));
  return StateEvent::Orders{std::move(account), std::move(orders)};
}

}  // namespace

std::optional<StateEvent::Orders> OrderTracker::take(tws::OrderUpdate update,
                                                     std::string selected_account) {
  Noted noted = note(std::move(update));
  if (auto* event = std::get_if<StateEvent::Orders>(&noted)) return std::move(*event);
  if (const auto* id = std::get_if<std::int32_t>(&noted)) {
    return event_of(*id, std::move(selected_account));
  }
  return std::nullopt;
}

OrderTracker::Noted OrderTracker::note(tws::OrderUpdate update) {
  if (const auto* notice = std::get_if<tws::ErrorNotice>(&update)) return note_notice(*notice);
  if (const auto id = note_order(std::move(update))) return *id;
  return std::monostate{};
}

std::optional<StateEvent::Orders> OrderTracker::event_of(std::int32_t order_id,
                                                         std::string selected_account) const {
  const auto order = known_orders_.find(order_id);
  if (order == known_orders_.end()) return std::nullopt;
  const auto status = known_statuses_.find(order_id);
  const tws::OrderStatus* last = status == known_statuses_.end() ? nullptr : &status->second;
  Order model = ibkr_order_to_model(*order->second, last, own_client_id_);
  if (last != nullptr && is_cancelled(last->status)) {
    if (const std::string* reason = cancel_reasons_.find(order_id)) model.actionCode = *reason;
  }
  return single_order_event(std::move(selected_account), std::move(model));
}

// The id of the known order the update changed.
std::optional<std::int32_t> OrderTracker::note_order(tws::OrderUpdate update) {
  if (auto* status = std::get_if<tws::OrderStatus>(&update)) {
    if (status->client_id != 0 && status->client_id != own_client_id_) return std::nullopt;
    const std::int32_t id = status->order_id;
    const auto& stored = known_statuses_.insert_or_assign(id, std::move(*status)).first->second;
    if (!known_orders_.contains(id)) {
      // TWS may cancel an order placed here before confirming it (a price
      // check's cancel): the order shows as it was sent.
      if (!is_cancelled(stored.status)) return std::nullopt;
      auto placed = placed_.take(id);
      if (!placed) return std::nullopt;
      known_orders_.emplace(id, std::move(*placed));
    }
    return id;
  }
  if (auto* open_order = std::get_if<tws::Boxed<tws::OpenOrder>>(&update)) {
    if ((*open_order)->order.client_id != own_client_id_) return std::nullopt;
    const std::int32_t id = (*open_order)->order_id;
    known_orders_.insert_or_assign(id, std::move(*open_order));
    return id;
  }
  if (const auto* unreadable = std::get_if<tws::UnreadableMessage>(&update)) {
    diagnostic("[ibkr] order update dropped: message {} could not be read: {}",
               unreadable->message_id, unreadable->reason);
  }
  return std::nullopt;
}

OrderTracker::Noted OrderTracker::note_notice(const tws::ErrorNotice& notice) {
  if (!is_order_notice(notice)) return std::monostate{};
  std::string words = notice_words(notice);
  if (!tws::is_order_rejection_code(notice.code)) {
    diagnostic("[ibkr] order {} notice: {}", notice.id, words);
    if (notice.code == kOrderCanceledCode) return note_cancel_reason(notice.id, std::move(words));
    return std::monostate{};
  }
  diagnostic("[ibkr] order {} rejected: {}", notice.id, words);
  auto placed = placed_.take(notice.id);
  if (!placed) return std::monostate{};
  std::string account = placed->order.account;
  return single_order_event(std::move(account),
                            rejected_order_to_model(std::move(*placed), std::move(words)));
}

// TWS's reason may come before the cancelled status or after it. Kept only
// for orders known or placed here, so a TWS naming other ids holds nothing.
OrderTracker::Noted OrderTracker::note_cancel_reason(std::int32_t order_id, std::string reason) {
  const bool known = known_orders_.contains(order_id);
  if (!known && !placed_.holds(order_id)) return std::monostate{};
  cancel_reasons_.put(order_id, std::move(reason));
  const auto status = known_statuses_.find(order_id);
  if (!known || status == known_statuses_.end() || !is_cancelled(status->second.status)) {
    return std::monostate{};
  }
  return order_id;
}

namespace {

enum class Offer { AllSent, ChannelFull, ReceiverGone };

// What the loop could not hand over yet: an order whose update waits, by TWS
// id, or an event already made (a rejection of an order placed here). An
// order waits once however many updates it gets meanwhile: its event is made
// from the newest when it is its turn.
using WaitingEntry = std::variant<std::int32_t, StateEvent::Orders>;
using WaitingOrderEvents = sync::FoldingBacklog<std::int32_t, WaitingEntry>;

// The tracker holds an order's newest updates, so the id already waiting
// stands for them all.
constexpr auto kKeepWaiting = [](WaitingEntry&, WaitingEntry&&) {};

// Hands the waiting events to the channel, oldest first, while it has room.
Offer offer_waiting(WaitingOrderEvents& waiting, const OrderTracker& tracker,
                    const IbkrBroker& broker, const EventSender& sender) {
  while (!waiting.empty()) {
    WaitingEntry& entry = waiting.oldest();
    auto* made = std::get_if<StateEvent::Orders>(&entry);
    std::optional<StateEvent::Orders> event =
        made ? std::move(*made)
             : tracker.event_of(std::get<std::int32_t>(entry), broker.selected_account());
    if (!event) {
      waiting.drop_oldest();
      continue;
    }
    auto sent = sender.try_send(std::move(*event));
    if (sent) {
      waiting.drop_oldest();
      continue;
    }
    if (!sender.receiver_alive()) return Offer::ReceiverGone;
    // An event made from an id is made again, from what is newest then.
    if (made) *made = std::get<StateEvent::Orders>(std::move(sent.error().payload));
    return Offer::ChannelFull;
  }
  return Offer::AllSent;
}

// Hands the newest word on TWS's link to the channel when it has room.
Offer offer_link(std::optional<StateEvent::PlatformLink>& link, const EventSender& sender) {
  if (!link) return Offer::AllSent;
  auto refused = sender.try_send(std::move(*link));
  if (refused) {
    link.reset();
    return Offer::AllSent;
  }
  if (!sender.receiver_alive()) return Offer::ReceiverGone;
  link = std::get<StateEvent::PlatformLink>(std::move(refused.error().payload));
  return Offer::ChannelFull;
}

}  // namespace

void order_stream_loop(tws::Stream<tws::OrderUpdate>& updates, const IbkrBroker& broker,
                       const std::atomic<bool>& shutdown, const EventSender& sender) {
  OrderTracker tracker(broker.placed_orders(), broker.client_id());
  WaitingOrderEvents waiting;
  // Only the newest word on TWS's link matters: a later one replaces it.
  std::optional<StateEvent::PlatformLink> link;
  // As the terminal shows it: up until TWS says otherwise. What TWS said
  // during the connect comes here too; a word that the link is back while
  // it was never lost changes nothing.
  bool link_up = true;
  while (!shutdown.load(std::memory_order_relaxed)) {
    Offer offered = offer_link(link, sender);
    if (offered == Offer::AllSent) offered = offer_waiting(waiting, tracker, broker, sender);
    if (offered == Offer::ReceiverGone) return;
    // With room on the channel each update goes out on its own, unless the
    // loop is behind TWS: then the updates that piled up fold, or the
    // subscription would grow as fast as TWS sends.
    const bool behind = updates.waiting() >= kBehindBy;
    const int most = behind ? kUpdatesWhenBehind : offered == Offer::AllSent ? 1 : kUpdatesPerOffer;
    int taken = 0;
    for (; taken < most; ++taken) {
      auto update = updates.poll();
      if (!update) break;
      if (auto change = platform_link_change(*update)) {
        if (change->up != link_up) {
          link_up = change->up;
          link = std::move(*change);
        }
        continue;
      }
      auto noted = tracker.note(std::move(*update));
      if (const auto* id = std::get_if<std::int32_t>(&noted)) waiting.fold(*id, *id, kKeepWaiting);
      if (auto* event = std::get_if<StateEvent::Orders>(&noted)) waiting.add(std::move(*event));
    }
    if (taken > 0) continue;
    // A closed session sends nothing more: end so the channel can close.
    if (waiting.empty() && !link && updates.ended()) return;
    std::this_thread::sleep_for(offered == Offer::ChannelFull ? kBacklogPause
                                                              : broker.timings().order_idle_pause);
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

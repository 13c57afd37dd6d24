#include "dxtrade/push/event_outbox.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "diagnostics.h"

namespace quendrix::dxtrade {
namespace {

// What an event holds, counted against the bound: its list's length, and
// at least one.
std::size_t records_of(const StateEvent& event) {
  const std::size_t held = std::visit(
      [](const auto& payload) -> std::size_t {
        using P = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<P, StateEvent::Accounts>) {
          return payload.accounts.size();
        } else if constexpr (std::is_same_v<P, StateEvent::Orders>) {
          return payload.orders.size();
        } else if constexpr (std::is_same_v<P, StateEvent::Positions>) {
          return payload.positions.size();
        } else if constexpr (std::is_same_v<P, StateEvent::Instruments>) {
          return payload.instruments.size();
        } else if constexpr (std::is_same_v<P, StateEvent::ShortLocateDestinations>) {
          return payload.codes.size();
        } else {
          return 1;
        }
      },
      event.payload);
  return std::max<std::size_t>(held, 1);
}

// The store applies a quote field by field and metrics whole, so folding
// them so leaves it as applying each would.
void fold_into(StateEvent& waiting, StateEvent&& later) {
  if (auto* price = std::get_if<StateEvent::PriceUpdate>(&waiting.payload)) {
    merge_figures(price->quote, std::get<StateEvent::PriceUpdate>(later.payload).quote);
  } else {
    waiting = std::move(later);
  }
}

bool changes_account(const StateEvent& event) {
  return std::holds_alternative<StateEvent::Accounts>(event.payload) ||
         std::holds_alternative<StateEvent::AccountSwitched>(event.payload);
}

}  // namespace

std::size_t EventOutbox::FoldKeyHash::operator()(const FoldKey& key) const {
  return std::hash<std::string>{}(key.id) ^ (key.metrics ? 1u : 0u);
}

EventOutbox::EventOutbox(const EventSender& sender, std::size_t most_records, Report report)
    : sender_(sender), most_records_(most_records), report_(std::move(report)) {}

void EventOutbox::write_line(std::string_view line) { write_diagnostic_line(line); }

bool EventOutbox::send(StateEvent event) {
  if (!offer()) return false;
  if (backlogged()) {
    keep(std::move(event));
    return true;
  }
  auto sent = sender_.try_send(std::move(event));
  if (sent) return true;
  if (!sender_.receiver_alive()) return false;
  keep(std::move(sent.error()));
  return true;
}

bool EventOutbox::offer() {
  while (backlogged()) {
    StateEvent& oldest = waiting_.oldest();
    const std::size_t records = waiting_.oldest_is_keyed() ? 1 : records_of(oldest);
    auto sent = sender_.try_send(std::move(oldest));
    if (!sent) {
      oldest = std::move(sent.error());
      return sender_.receiver_alive();
    }
    waiting_records_ -= records;
    waiting_.drop_oldest();
  }
  report_dropped();
  return true;
}

bool EventOutbox::tick() {
  if (backlogged()) return true;
  return sender_.try_send(StateEvent::Tick{}) || sender_.receiver_alive();
}

void EventOutbox::flush() {
  while (backlogged()) {
    if (!sender_.send(std::move(waiting_.oldest()))) return;
    waiting_.drop_oldest();
  }
  waiting_records_ = 0;
  report_dropped();
}

void EventOutbox::keep(StateEvent event) {
  std::optional<FoldKey> key;
  if (const auto* price = std::get_if<StateEvent::PriceUpdate>(&event.payload)) {
    key = FoldKey{false, price->quote.symbol};
  } else if (const auto* metrics = std::get_if<StateEvent::AccountMetrics>(&event.payload)) {
    key = FoldKey{true, metrics->account_id};
  } else if (std::holds_alternative<StateEvent::Tick>(event.payload)) {
    return;  // says nothing
  }
  if (key && waiting_.waits(*key)) {
    waiting_.fold(*key, std::move(event), fold_into);
    return;
  }
  const std::size_t records = key ? 1 : records_of(event);
  if (!has_room_for(records)) {
    ++dropped_;
    return;
  }
  const bool seals = changes_account(event);
  if (key) {
    waiting_.fold(*key, std::move(event), fold_into);
  } else {
    waiting_.add(std::move(event));
  }
  waiting_records_ += records;
  if (seals) waiting_.seal();
}

// A single event larger than the bound still waits alone.
bool EventOutbox::has_room_for(std::size_t records) const {
  return waiting_records_ == 0 || waiting_records_ + records <= most_records_;
}

void EventOutbox::report_dropped() {
  if (dropped_ == 0) return;
  report_(fmt::format(
      "[dxtrade] the screen fell behind the push stream: {} updates dropped (at most {} records "
      "wait while the screen is busy)",
      dropped_, most_records_));
  dropped_ = 0;
}

}  // namespace quendrix::dxtrade

/*
 * Hands events to the channel without blocking. send first lets the instrument cap trim the event,
 * then drains what waits, oldest first, through offer. It hands the new event over directly only
 * when nothing waits, so events keep their order. An event the channel refuses comes back inside
 * the error and is kept in WaitingEvents. The drops that keep counts are told in one line once
 * offer or flush empties the backlog.
 */
#include "dxtrade/push/event_outbox.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "diagnostics.h"

namespace quendrix::dxtrade {

EventOutbox::EventOutbox(const EventSender& sender, WaitingLimits limits, Report report)
    : sender_(sender),
      waiting_(limits),
      most_unnamed_orders_(limits.unnamed_orders),
      most_instruments_(limits.instruments),
      instrument_cap_(limits.instrument_cap),
      report_(std::move(report)) {}

void EventOutbox::write_line(std::string_view line) { write_diagnostic_line(line); }

bool EventOutbox::send(StateEvent event) {
  if (instrument_cap_) instrument_cap_->fold_away(event);
  if (!offer()) return false;
  // Queuing behind a backlog keeps arrival order, and an instruments list waits while the channel
  // already holds kMostEventsBeforeInstruments events or more.
  if (backlogged() || !may_hand_over(event)) {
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
    if (!may_hand_over(oldest)) return sender_.receiver_alive();
    auto sent = sender_.try_send(std::move(oldest));
    if (!sent) {
      // A refused send hands the event back, so it returns to its place and stays the oldest.
      oldest = std::move(sent.error());
      return sender_.receiver_alive();
    }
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
    // flush uses the waiting send and stops at the first send that fails, leaving the rest in
    // WaitingEvents.
    if (!sender_.send(std::move(waiting_.oldest()))) return;
    waiting_.drop_oldest();
  }
  report_dropped();
}

bool EventOutbox::may_hand_over(const StateEvent& event) const {
  return !std::holds_alternative<StateEvent::Instruments>(event.payload) ||
         sender_.queued() < kMostEventsBeforeInstruments;
}

void EventOutbox::keep(StateEvent event) { dropped_ += waiting_.keep(std::move(event)); }

void EventOutbox::report_dropped() {
  if (dropped_ == 0) return;
  report_(fmt::format(
      "[dxtrade] the screen fell behind the push stream: {} updates dropped (at most {} orders "
      "without an id and instruments of {} symbols wait while the screen is busy)",
      dropped_, most_unnamed_orders_, most_instruments_));
  dropped_ = 0;
}

}  // namespace quendrix::dxtrade

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "broker/event_channel.h"
#include "dxtrade/push/waiting_events.h"

namespace quendrix::dxtrade {

// An instruments list is handed over only while the channel holds fewer
// events than this: one list may hold thousands of instruments, and the
// channel counts events. Meanwhile they wait folded by symbol, within their
// bound, instead of piling up in the channel.
inline constexpr std::size_t kMostEventsBeforeInstruments = 8;

// How the push reader hands events to the terminal without ever waiting for
// it, so that it goes on reading the socket (and answering the platform's
// pings) however long the terminal is busy. While the channel is full the
// events wait in WaitingEvents, folded by the symbol, account or order they
// are about, so that the newest state of each reaches the terminal. Past the
// bounds on orders without a key and on instruments, such updates are
// dropped, counted, and told in one line once the backlog is gone.
class EventOutbox {
 public:
  using Report = std::function<void(std::string_view line)>;

  explicit EventOutbox(const EventSender& sender, WaitingLimits limits = {},
                       Report report = write_line);

  // False once the receiver is gone.
  bool send(StateEvent event);
  // Offers what waits, oldest first, while the channel has room. False once
  // the receiver is gone.
  bool offer();
  // Tells the terminal the platform is silent; nothing needs telling while
  // events wait. False once the receiver is gone.
  bool tick();
  bool backlogged() const { return !waiting_.empty(); }
  // At the stream's end: hands over what waits, waiting for room as long as
  // the receiver lives, since no link is left to keep.
  void flush();

 private:
  static void write_line(std::string_view line);
  bool may_hand_over(const StateEvent& event) const;
  void keep(StateEvent event);
  void report_dropped();

  const EventSender& sender_;
  WaitingEvents waiting_;
  std::size_t most_unnamed_orders_;
  std::size_t most_instruments_;
  std::shared_ptr<InstrumentCap> instrument_cap_;
  std::size_t dropped_ = 0;
  Report report_;
};

}  // namespace quendrix::dxtrade

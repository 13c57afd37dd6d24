#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "broker/event_channel.h"
#include "sync/folding_backlog.h"

namespace quendrix::dxtrade {

// Records (orders, positions, accounts, quotes...) that may wait for a full
// channel before the reader drops what comes.
inline constexpr std::size_t kMostWaitingRecords = 32'768;

// How the push reader hands events to the terminal without ever waiting for
// it, so that it goes on reading the socket (and answering the platform's
// pings) however long the terminal is busy. While the channel is full the
// events wait here in order: a symbol's quotes fold into one, field by field,
// and an account's metrics into the newest, as the store would apply them;
// an account list or switch ends the folding of what waits before it, so
// nothing moves across one. Everything else waits whole, up to the bound of
// waiting records; past it what comes is dropped, counted, and told in one
// line once the backlog is gone.
class EventOutbox {
 public:
  using Report = std::function<void(std::string_view line)>;

  explicit EventOutbox(const EventSender& sender, std::size_t most_records = kMostWaitingRecords,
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
  struct FoldKey {
    bool metrics = false;
    std::string id;
    friend bool operator==(const FoldKey&, const FoldKey&) = default;
  };
  struct FoldKeyHash {
    std::size_t operator()(const FoldKey& key) const;
  };

  static void write_line(std::string_view line);
  void keep(StateEvent event);
  bool has_room_for(std::size_t records) const;
  void report_dropped();

  const EventSender& sender_;
  sync::FoldingBacklog<FoldKey, StateEvent, FoldKeyHash> waiting_;
  std::size_t most_records_;
  std::size_t waiting_records_ = 0;
  std::size_t dropped_ = 0;
  Report report_;
};

}  // namespace quendrix::dxtrade

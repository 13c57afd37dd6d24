#pragma once

#include <cstddef>
#include <utility>

#include "state/state_event.h"
#include "sync/channel.h"

namespace quendrix {

// The path from an adapter's threads to the terminal's store.
using EventSender = sync::Sender<StateEvent>;
using EventReceiver = sync::Receiver<StateEvent>;

// Events that may wait for the terminal. A thread sending past it waits until
// the terminal has taken half of them (or is gone). A thread that keeps a
// link alive never waits here: it offers with try_send and keeps what finds
// no room in a sync::FoldingBacklog, folded by key, so that it reads on.
inline constexpr std::size_t kEventChannelCapacity = 4096;

inline std::pair<EventSender, EventReceiver> make_event_channel(
    std::size_t capacity = kEventChannelCapacity) {
  return sync::make_channel<StateEvent>(capacity);
}

}  // namespace quendrix

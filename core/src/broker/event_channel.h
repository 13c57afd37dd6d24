#pragma once

#include <utility>

#include "state/state_event.h"
#include "sync/channel.h"

namespace quendrix {

// The path from an adapter's threads to the terminal's store.
using EventSender = sync::Sender<StateEvent>;
using EventReceiver = sync::Receiver<StateEvent>;

inline std::pair<EventSender, EventReceiver> make_event_channel() {
  return sync::make_channel<StateEvent>();
}

}  // namespace quendrix

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "broker/broker.h"
#include "broker/event_channel.h"
#include "core_error.h"
#include "state/app_state.h"
#include "sync/detaching_thread.h"

namespace quendrix {

// What a started stream hands the terminal: the receiving end of a new event
// channel and the adapter thread feeding it, which runs on when released.
struct StreamStart {
  EventReceiver events;
  sync::DetachingThread thread;
};

// Starts the adapter's event threads. It owns what streaming needs, is called
// at most once (rvalue call: std::move(starter)()), and releases what it owns
// when dropped uncalled.
using StreamStarter = std::move_only_function<Result<StreamStart>() &&>;

// One successful connect attempt.
struct BrokerConnection {
  AppState state;
  std::shared_ptr<Broker> broker;
  StreamStarter stream_starter;
  // The lists of the initial state that could not be read whole, and why, in
  // words for the status line ("positions incomplete (why)"); empty when
  // everything came.
  std::string incomplete{};
};

// The outcome of one connect attempt: the connection or why it failed.
using ConnectResult = Result<BrokerConnection>;

// Creates an event channel and runs `body` with its sending end on a new
// thread. Whatever the body throws ends only that thread. A thread that cannot
// be started is an IO error and the body is dropped unrun.
Result<StreamStart> spawn_event_thread(std::move_only_function<void(EventSender)> body);

}  // namespace quendrix

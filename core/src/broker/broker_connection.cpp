/*
 * Runs an adapter's event-producing body on a thread of its own and hands back the channel's
 * receiving end together with that thread.
 */
#include "broker/broker_connection.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace quendrix {

Result<StreamStart> spawn_event_thread(std::move_only_function<void(EventSender)> body) {
  auto [sender, receiver] = make_event_channel();
  try {
    std::thread thread([body = std::move(body), sender = std::move(sender)]() mutable {
      try {
        // Once the body returns or throws, the sender it was given goes with it.
        body(std::move(sender));
      } catch (...) {
        // A worker's failure must not end the process; its channel closes.
      }
    });
    // This is reached only when the thread has started; the receiver and the wrapped thread then
    // go to the caller together.
    return StreamStart{std::move(receiver), sync::DetachingThread(std::move(thread))};
  } catch (const std::system_error& error) {
    return std::unexpected(CoreError::io(fmt::format("cannot start thread: {}", error.what())));
  }
}

}  // namespace quendrix

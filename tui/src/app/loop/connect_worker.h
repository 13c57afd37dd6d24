#pragma once

#include <expected>
#include <string>

#include "app/app.h"
#include "config/config.h"

namespace quendrix {

// The connect thread's body: connects with the function of the configured
// broker kind and sends the outcome once. A result nobody receives any more
// is dropped whole (its stream is never started). Nothing escapes: when the
// connect function throws, nothing is sent and the receiver sees the channel
// close.
void connect_worker(ConnectSender sender, Config config, ConnectFunctions connect) noexcept;

// Runs connect_worker on a new, detached thread; the text says why the
// thread could not be started.
std::expected<void, std::string> start_connect_worker(ConnectSender sender, Config config,
                                                      ConnectFunctions connect);

}  // namespace quendrix

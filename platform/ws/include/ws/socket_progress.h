#pragma once

#include <cstdint>
#include <optional>

namespace quendrix::ws {

// Bytes the kernel has received on a connected TCP socket so far, counted
// below TLS and WebSocket framing; nullopt when the system cannot tell.
std::optional<std::uint64_t> tcp_bytes_received(int descriptor);

}  // namespace quendrix::ws

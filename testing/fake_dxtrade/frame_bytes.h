#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendrix::testing {

inline constexpr std::uint8_t kContinuationOpcode = 0x0;
inline constexpr std::uint8_t kTextOpcode = 0x1;
inline constexpr std::uint8_t kPingOpcode = 0x9;

// The header of an unmasked server frame announcing `length` payload bytes,
// for frames the fake writes by hand (bad, cut-off or flooding ones).
std::string server_frame_header(std::uint8_t opcode, std::size_t length, bool final = true);

}  // namespace quendrix::testing

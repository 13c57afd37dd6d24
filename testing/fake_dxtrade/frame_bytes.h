#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendrix::testing {

inline constexpr std::uint8_t kTextOpcode = 0x1;

// The header of an unmasked, final server frame announcing `length` payload
// bytes, for frames the fake writes by hand (bad or cut-off ones).
std::string server_frame_header(std::uint8_t opcode, std::size_t length);

}  // namespace quendrix::testing

/*
 * Writes an unmasked WebSocket frame header: the FIN flag and opcode, then the length in 7 bits,
 * or 126 with 2 bytes, or 127 with 8 bytes.
 */
#include "fake_dxtrade/frame_bytes.h"

namespace quendrix::testing {

std::string server_frame_header(std::uint8_t opcode, std::size_t length, bool final) {
  std::string header;
  header += static_cast<char>((final ? 0x80 : 0x00) | opcode);
  if (length < 126) {
    header += static_cast<char>(length);
    return header;
  }
  const int bytes = length <= 0xFFFF ? 2 : 8;
  header += static_cast<char>(bytes == 2 ? 126 : 127);
  // Big-endian. Example: a length of 300 gives 126, 0x01, 0x2C.
  for (int i = bytes - 1; i >= 0; --i) header += static_cast<char>((length >> (8 * i)) & 0xFF);
  return header;
}

}  // namespace quendrix::testing

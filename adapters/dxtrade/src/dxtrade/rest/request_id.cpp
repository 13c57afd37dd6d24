/*
 * Makes request identifiers from the operating system's random source: random_uuid fills 16 bytes
 * and sets the version 4 and variant bits, and request_number and uuid_text render those same
 * bytes as a four-digit number or as hex text.
 */
#include "dxtrade/rest/request_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace quendrix::dxtrade {

Result<Uuid> random_uuid() {
  Uuid uuid{};
  std::size_t filled = 0;
  while (filled < uuid.size()) {
    // getrandom may return fewer bytes than asked, so the loop resumes at `filled` until all 16
    // are read, retrying on EINTR.
    const ssize_t got = ::getrandom(uuid.data() + filled, uuid.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(CoreError::io(std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  // Byte 6's high nibble becomes 4, the version, and byte 8's top two bits become 10, the variant.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

int request_number(const Uuid& uuid) {
  // Horner's rule over the bytes keeps the remainder small at every step.
  unsigned remainder = 0;
  // Each step leaves remainder below 9000, so remainder * 256 + 255 stays under 2,304,255 and
  // cannot overflow.
  for (const std::uint8_t byte : uuid) remainder = (remainder * 256 + byte) % 9000;
  return static_cast<int>(remainder) + 1000;
}

std::string uuid_text(const Uuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[uuid[i] >> 4];
    text += kHex[uuid[i] & 0x0F];
  }
  return text;
}

}  // namespace quendrix::dxtrade

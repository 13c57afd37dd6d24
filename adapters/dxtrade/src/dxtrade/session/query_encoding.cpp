/*
 * Percent-encodes a query value byte by byte, passing the unreserved set (letters, digits, - . _
 * ~) through unchanged.
 */
#include "dxtrade/session/query_encoding.h"

namespace quendrix::dxtrade {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    if (is_unreserved(byte)) {
      encoded += ch;
    } else {
      // A space (0x20) becomes %20; each byte of a multi-byte UTF-8 character is encoded on its
      // own.
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace quendrix::dxtrade

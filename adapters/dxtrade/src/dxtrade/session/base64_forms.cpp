/*
 * Lists the base64 spellings that a byte string may take, so that each can be searched for. A
 * private encoder writes unpadded base64 in a given alphabet, and base64_forms runs it over both
 * alphabets and adds each padded variant.
 */
#include "dxtrade/session/base64_forms.h"

#include <algorithm>
#include <cstdint>

namespace quendrix::dxtrade {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Unpadded.
std::string base64(std::string_view bytes, std::string_view alphabet) {
  std::string out;
  // Four characters per started group of three bytes; the output is never longer.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto byte = i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0U;
      group = (group << 8) | byte;
    }
    // A group of n input bytes gives n + 1 characters: 1 byte gives 2, 2 give 3, 3 give 4; the
    // shifts 18, 12, 6 and 0 take each 6-bit slice from the top.
    for (std::size_t i = 0; i <= taken; ++i) out += alphabet[(group >> (18 - 6 * i)) & 0x3F];
  }
  return out;
}

}  // namespace

std::vector<std::string> base64_forms(std::string_view bytes) {
  std::vector<std::string> forms;
  // Empty input gives an empty list, not a list of empty strings.
  if (bytes.empty()) return forms;
  // A length of 4 gives (3 - 1) % 3 = 2 '=' signs; a multiple of 3 gives none, so the padded form
  // equals the unpadded one and the duplicate check drops it.
  const std::string padding((3 - bytes.size() % 3) % 3, '=');
  for (const std::string_view alphabet : {kStandard, kUrlSafe}) {
    const std::string unpadded = base64(bytes, alphabet);
    for (const std::string& form : {unpadded, unpadded + padding}) {
      if (std::ranges::find(forms, form) == forms.end()) forms.push_back(form);
    }
  }
  return forms;
}

}  // namespace quendrix::dxtrade

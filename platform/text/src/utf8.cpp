/*
 * Checks, measures, repairs and encodes UTF-8. utf8_sequence_length is the one test of a single
 * sequence: it takes the full length from the lead byte and accepts it only when
 * valid_prefix_length finds that many in-range bytes. Overlong forms, surrogates and values above
 * U+10FFFF therefore give 0. Validation, counting, cutting and lossy repair all step with it.
 * Counting and cutting take each bad byte as one character, while repair writes one replacement
 * for each maximal ill-formed prefix.
 */
#include "text/utf8.h"

namespace quendrix::text {
namespace {

// Written once for each ill-formed run in to_utf8_lossy and for each code point append_utf8 cannot
// encode.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes of a possibly incomplete sequence starting at pos are a valid
// prefix; used to consume a maximal ill-formed subpart as one replacement.
std::size_t valid_prefix_length(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  std::size_t need = 0;
  // The second byte's range narrows by lead: E0 needs A0 or more to bar overlong forms, ED stops
  // at 9F to bar surrogates, F0 needs 90 or more, and F4 stops at 8F to stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // ASCII, continuation bytes, C0, C1 and F5 to FF begin no multi-byte sequence here, so the
    // prefix is 0.
    return 0;
  }
  std::size_t taken = 1;
  for (std::size_t i = 0; i < need; ++i) {
    const std::size_t at = pos + 1 + i;
    // When input ends early, the bytes so far are the prefix: "\xE2\x86" gives 2.
    if (at >= bytes.size()) return taken;
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const unsigned char lo = (i == 0) ? low : 0x80;
    const unsigned char hi = (i == 0) ? high : 0xBF;
    if (byte < lo || byte > hi || !is_continuation(byte)) return taken;
    ++taken;
  }
  return taken;
}

std::size_t full_length_for_lead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) {
  if (pos >= bytes.size()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  const std::size_t full = full_length_for_lead(lead);
  // ASCII returns 1 and an impossible lead returns 0 without scanning further.
  if (full <= 1) return full;
  // Only a complete prefix counts; a cut-short or out-of-range one gives 0, the same as a bad
  // lead.
  return valid_prefix_length(bytes, pos) == full ? full : 0;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = utf8_sequence_length(bytes, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

namespace {
// A bad byte is one step, so the counting and cutting loops always advance.
std::size_t char_step(std::string_view bytes, std::size_t pos) {
  const std::size_t length = utf8_sequence_length(bytes, pos);
  return length == 0 ? 1 : length;
}
}  // namespace

std::size_t utf8_char_count(std::string_view bytes) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += char_step(bytes, pos)) ++count;
  return count;
}

std::string_view utf8_first_chars(std::string_view bytes, std::size_t count) {
  std::size_t pos = 0;
  // Stops after count characters or at the end, so a count past the end returns the whole view.
  for (; pos < bytes.size() && count > 0; --count) pos += char_step(bytes, pos);
  return bytes.substr(0, pos);
}

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates and values past U+10FFFF get the replacement instead, so the output is always
  // well-formed.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    out.append(kReplacement);
    return;
  }
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Top bits after 0xC0, low six after 0x80: 0x80 gives C2 80 and 0x7FF gives DF BF.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = utf8_sequence_length(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, length));
      pos += length;
      continue;
    }
    out.append(kReplacement);
    // One replacement covers the whole valid prefix, and at least one byte is skipped: "\xE2\x86"
    // becomes one replacement, but "\xED\xA0\x80" becomes three because A0 is out of range after
    // ED.
    const std::size_t prefix = valid_prefix_length(bytes, pos);
    pos += prefix == 0 ? 1 : prefix;
  }
  return out;
}

char32_t decode_code_point(std::string_view s) {
  if (s.empty()) return 0xFFFD;
  const auto b0 = static_cast<unsigned char>(s[0]);
  // s is taken as one well-formed sequence: lead and continuation bits are masked without checks,
  // and only empty or longer-than-4 input gives U+FFFD.
  auto cont = [&](std::size_t i) { return static_cast<char32_t>(s[i] & 0x3F); };
  switch (s.size()) {
    case 1:
      return b0;
    case 2:
      return (char32_t{b0 & 0x1Fu} << 6) | cont(1);
    case 3:
      return (char32_t{b0 & 0x0Fu} << 12) | (cont(1) << 6) | cont(2);
    case 4:
      return (char32_t{b0 & 0x07u} << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
    default:
      return 0xFFFD;
  }
}

}  // namespace quendrix::text

// A password put into a text in one of the forms the dxTrade mask knows: as
// sent, upper-cased or in base64 (of itself or of "user:password"), then
// escaped up to three rounds, each round backslash escapes, percent-encoding
// or HTML character references, with a choice per character of how (or
// whether) to escape it. The masked text must not hold that form.
//
// Input: byte 0 the password's length, byte 1 the user's, byte 2 the base
// form, byte 3 the number of rounds, then one byte per round (its kind and
// the seed of its choices), the password, the user, and the text around.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dxtrade/session/secret_mask.h"
#include "text/upper_case.h"
#include "text/utf8.h"

namespace {

using namespace quendrix;
using quendrix::dxtrade::SecretMask;

// Choices from a seed (xorshift), so that an input always builds one text.
class Choices {
 public:
  explicit Choices(std::uint8_t seed) : state_(0x9E3779B9U ^ (seed * 0x01000193U)) {}
  unsigned next(unsigned count) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % count;
  }

 private:
  std::uint32_t state_;
};

constexpr std::string_view kHexLower = "0123456789abcdef";
constexpr std::string_view kHexUpper = "0123456789ABCDEF";

std::string hex(unsigned value, std::size_t digits, bool upper) {
  const std::string_view alphabet = upper ? kHexUpper : kHexLower;
  std::string out(digits, '0');
  for (std::size_t i = digits; i-- > 0; value >>= 4) out[i] = alphabet[value & 0xF];
  return out;
}

std::string base64(std::string_view bytes, bool url_safe, bool padded) {
  const std::string_view alphabet =
      url_safe ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
               : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    const std::size_t taken = bytes.size() - at < 3 ? bytes.size() - at : 3;
    for (std::size_t i = 0; i < 3; ++i)
      group = group << 8 | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0U);
    for (std::size_t i = 0; i < 4; ++i) {
      if (i <= taken) {
        out += alphabet[group >> (18 - 6 * i) & 0x3F];
      } else if (padded) {
        out += '=';
      }
    }
  }
  return out;
}

// A character: one whole UTF-8 sequence, or one byte that is none.
struct Character {
  std::string_view bytes;
  bool decoded = false;
  char32_t code_point = 0;
};

template <typename Write>
void each_character(std::string_view text, Write write) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = text::utf8_sequence_length(text, at);
    if (length == 0) {
      write(Character{text.substr(at, 1)});
      ++at;
      continue;
    }
    write(
        Character{text.substr(at, length), true, text::decode_code_point(text.substr(at, length))});
    at += length;
  }
}

std::string unicode_escape(char32_t c, bool upper) {
  if (c < 0x10000) return "\\u" + hex(c, 4, upper);
  const char32_t v = c - 0x10000;
  return "\\u" + hex(0xD800 + (v >> 10), 4, upper) + "\\u" + hex(0xDC00 + (v & 0x3FF), 4, upper);
}

// A backslash must be escaped; anything else may be.
std::string backslash_escaped(std::string_view text, Choices& choices) {
  std::string out;
  each_character(text, [&](const Character& c) {
    const unsigned choice = choices.next(c.bytes == "\\" ? 3 : 4);
    if (choice == 3) {
      out += c.bytes;
    } else if (choice == 0 && c.decoded) {
      out += unicode_escape(c.code_point, choices.next(2) == 0);
    } else if (choice == 1 && (c.bytes == "\\" || c.bytes == "\"" || c.bytes == "/")) {
      out += '\\';
      out += c.bytes;
    } else {
      for (const char byte : c.bytes)
        out += "\\x" + hex(static_cast<unsigned char>(byte), 2, choices.next(2) == 0);
    }
  });
  return out;
}

// A '%' must be encoded; any other byte may be.
std::string percent_encoded(std::string_view text, Choices& choices) {
  std::string out;
  for (const char byte : text) {
    if (byte != '%' && choices.next(2) == 0) {
      out += byte;
    } else {
      out += '%' + hex(static_cast<unsigned char>(byte), 2, choices.next(2) == 0);
    }
  }
  return out;
}

std::string named_entity(char32_t c) {
  switch (c) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\'':
      return "&apos;";
    default:
      return "";
  }
}

// An '&' must be a reference; any other character may be, unless it is no
// character at all.
std::string html_escaped(std::string_view text, Choices& choices) {
  std::string out;
  each_character(text, [&](const Character& c) {
    if (!c.decoded) {
      out += c.bytes;
      return;
    }
    const std::string zeros(choices.next(3), '0');
    switch (choices.next(c.bytes == "&" ? 3 : 4)) {
      case 0:
        if (const std::string named = named_entity(c.code_point); !named.empty()) {
          out += named;
          break;
        }
        [[fallthrough]];
      case 1:
        out += "&#" + zeros + std::to_string(static_cast<unsigned>(c.code_point)) + ";";
        break;
      case 2:
        out += std::string("&#") + (choices.next(2) == 0 ? "x" : "X") + zeros +
               hex(c.code_point, c.code_point < 0x100 ? 2 : 6, choices.next(2) == 0) + ";";
        break;
      default:
        out += c.bytes;
    }
  });
  return out;
}

std::string escaped(std::string_view text, std::uint8_t round) {
  Choices choices(round);
  switch (round % 3) {
    case 0:
      return backslash_escaped(text, choices);
    case 1:
      return percent_encoded(text, choices);
    default:
      return html_escaped(text, choices);
  }
}

std::string base_form(std::uint8_t choice, const std::string& user, const std::string& password) {
  const std::string pair = user + ":" + password;
  switch (choice % 10) {
    case 0:
      return password;
    case 1:
      return text::to_upper_full(password);
    case 2:
    case 3:
    case 4:
    case 5:
      return base64(password, choice % 2 == 1, choice % 10 > 3);
    default:
      return base64(pair, choice % 2 == 1, choice % 10 > 7);
  }
}

std::size_t occurrences(std::string_view text, std::string_view form) {
  std::size_t count = 0;
  for (std::size_t at = text.find(form); at != std::string_view::npos; at = text.find(form, at + 1))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t password_size = data[0] % 48 + 1;
  const std::size_t user_size = data[1] % 16;
  const std::size_t rounds = data[3] % 4;
  const std::size_t header = 4 + rounds;
  if (size < header + password_size + user_size) return 0;
  const auto* bytes = reinterpret_cast<const char*>(data);
  const std::string password(bytes + header, password_size);
  const std::string user(bytes + header + password_size, user_size);
  const std::string_view around(bytes + header + password_size + user_size,
                                size - header - password_size - user_size);

  std::string form = base_form(data[2], user, password);
  for (std::size_t round = 0; round < rounds; ++round) form = escaped(form, data[4 + round]);
  // A space on each side: no escape of the text around runs into the form.
  const std::string text = std::string(around.substr(0, around.size() / 2)) + " " + form + " " +
                           std::string(around.substr(around.size() / 2));
  // The mask writes "***"; a form that could be read across it, or that
  // stands in the text elsewhere, says nothing of this one.
  if (form.find('*') != std::string::npos || occurrences(text, form) != 1) return 0;

  SecretMask mask;
  mask.add_credentials(user, password);
  if (mask.apply(text).find(form) != std::string::npos) std::abort();
  return 0;
}

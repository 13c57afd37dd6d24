#include "dxtrade/session/secret_members.h"

#include <algorithm>
#include <array>

#include "text/ascii.h"

namespace quendrix::dxtrade {
namespace {

// A name is a secret's when, in lower case and without separators, it ends
// in one of these: "csrfToken", "X-CSRF-Token", "JSESSIONID", "x_session_id"
// and "Set-Cookie" are, "tradingSession", "tokenType" and "cookieConsent"
// are not.
constexpr std::array<std::string_view, 8> kSecretNameEnds = {
    "password", "passwd", "secret", "token", "csrf", "cookie", "cookies", "sessionid"};

bool is_name_separator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

bool names_a_secret(std::string_view name) {
  std::string folded;
  for (const char c : name)
    if (!is_name_separator(c)) folded += c;
  folded = text::ascii_lower(folded);
  return std::ranges::any_of(kSecretNameEnds,
                             [&](std::string_view end) { return folded.ends_with(end); });
}

// The end of the string whose opening quote is at `at` (past the closing
// quote), or the text's end when it is cut short.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// The end of the value beginning at `at`: a string, a balanced object or
// array (strings inside skipped whole), or a bare word up to the next
// delimiter.
std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return at;
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = string_end(text, i) - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  std::size_t end = at;
  while (end < text.size() && !is_json_space(text[end]) && text[end] != ',' && text[end] != '}' &&
         text[end] != ']')
    ++end;
  return end;
}

}  // namespace

std::string mask_secret_members(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '"') {
      ++at;
      continue;
    }
    const std::size_t name_end = string_end(text, at);
    const std::size_t colon = skip_space(text, name_end);
    if (colon >= text.size() || text[colon] != ':' ||
        !names_a_secret(text.substr(at + 1, name_end - at - 2))) {
      at = name_end;
      continue;
    }
    const std::size_t value = skip_space(text, colon + 1);
    const std::size_t end = value_end(text, value);
    out.append(text.substr(copied, value - copied));
    out += "\"***\"";
    copied = end;
    at = end;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace quendrix::dxtrade

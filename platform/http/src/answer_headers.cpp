/*
 * Turns raw header lines, fed one at a time, into the status, header list and done flag of the
 * latest answer, and pulls the Set-Cookie values out of a header list. Each status line starts the
 * answer over, so interim 1xx answers leave nothing behind; only the blank line after a status of
 * 200 or more marks the headers as final.
 */
#include "http/answer_headers.h"

#include <algorithm>

namespace quendrix::http {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The three digits after the first blank; 0 when they are not exactly three.
int status_code(std::string_view status_line) {
  const auto blank = status_line.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view rest = status_line.substr(blank + 1);
  const std::size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
  if (digits != 3) return 0;
  // For "HTTP/1.1 204 No Content" the rest is "204 No Content", three digits, giving 204; "HTTP/2
  // 1000" gives 0.
  return (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
}

}  // namespace

void AnswerHeaders::read_line(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    done = false;
    status = status_code(line);
  } else if (line.empty()) {
    done = status >= 200;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  } else if (!headers.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
    headers.back().value += ' ';
    headers.back().value += line;
  }
}

std::vector<std::string> set_cookie_values(const Headers& headers) {
  std::vector<std::string> values;
  for (const auto& h : headers) {
    if (header_name_equals(h.name, "Set-Cookie")) values.push_back(h.value);
  }
  return values;
}

}  // namespace quendrix::http

/*
 * Folds header lines into an AnswerHeaders one at a time. A status line resets the block and reads
 * its code, and a blank line ends the block. A line with a colon adds a header, and a line
 * starting with a blank extends the last value.
 */
#include "http/answer_headers.h"

namespace quendrix::http {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void AnswerHeaders::read_line(std::string_view raw) {
  const std::string_view line = trim(raw);
  if (line.starts_with("HTTP/")) {
    headers.clear();
    done = false;
    const auto blank = line.find(' ');
    status = 0;
    if (blank != std::string_view::npos) {
      // From "HTTP/1.1 200 OK" the digits after the first space give 200; no digits give 0.
      for (std::size_t i = blank + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
      }
    }
  } else if (line.empty()) {
    done = status >= 200;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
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

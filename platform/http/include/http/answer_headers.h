#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/http_header.h"

namespace quendrix::http {

// The header block of one answer, read line by line as libcurl hands the
// lines over: a status line starts a new block (after an interim 1xx answer),
// an empty line ends it, a line starting with a blank continues the last
// header (obsolete folding).
struct AnswerHeaders {
  int status = 0;
  bool done = false;  // the final (non-1xx) block ended
  Headers headers;

  void read_line(std::string_view raw);
};

// Every Set-Cookie value among `headers`, in order.
std::vector<std::string> set_cookie_values(const Headers& headers);

}  // namespace quendrix::http

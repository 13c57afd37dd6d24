/*
 * Compares header names byte by byte, folding only ASCII A to Z to lower case; names of different
 * lengths never match.
 */
#include "http/http_header.h"

#include <algorithm>

namespace quendrix::http {

bool header_name_equals(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  return std::ranges::equal(a, b, [&](unsigned char x, unsigned char y) { return lower(x) == lower(y); });
}

}  // namespace quendrix::http

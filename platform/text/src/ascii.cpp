/*
 * Folds only A-Z to a-z, byte by byte. Every other byte, UTF-8 included, stays as it is, so
 * ascii_lower keeps the length and ascii_iequals compares equal lengths only.
 */
#include "text/ascii.h"

#include <algorithm>

namespace quendrix::text {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace quendrix::text

/*
 * Upper-cases UTF-8 text one code point at a time using two sorted tables: a special table mapping
 * one code point to several, and a one-to-one simple table. to_upper_full walks the input with
 * utf8_sequence_length and hands each well-formed sequence's code point to append_upper. Bytes
 * that start no well-formed sequence are copied through one at a time, unchanged.
 */
#include "text/upper_case.h"

#include <algorithm>

#include "text/upper_case_table.h"
#include "text/utf8.h"

namespace quendrix::text {
namespace {

void append_upper(std::string& out, char32_t c) {
  // Binary search, so kSpecialUpper must stay sorted by from; a hit here wins over the simple
  // table.
  const auto special =
      std::lower_bound(kSpecialUpper.begin(), kSpecialUpper.end(), c,
                       [](const SpecialUpper& entry, char32_t key) { return entry.from < key; });
  if (special != kSpecialUpper.end() && special->from == c) {
    for (char32_t part : special->to) {
      // Zero entries in to are skipped, so a mapping may fill fewer slots than to holds.
      if (part != 0) append_utf8(out, part);
    }
    return;
  }
  const auto simple =
      std::lower_bound(kSimpleUpper.begin(), kSimpleUpper.end(), c,
                       [](const SimpleUpper& entry, char32_t key) { return entry.from < key; });
  // With no entry in either table, the code point is written back as it is.
  append_utf8(out, simple != kSimpleUpper.end() && simple->from == c ? simple->to : c);
}

}  // namespace

std::string to_upper_full(std::string_view utf8) {
  std::string out;
  // Only a guess: special mappings can make the output longer than the input.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t length = utf8_sequence_length(utf8, pos);
    if (length == 0) {
      out.push_back(utf8[pos]);
      pos += 1;
    } else {
      append_upper(out, decode_code_point(utf8.substr(pos, length)));
      pos += length;
    }
  }
  return out;
}

}  // namespace quendrix::text

#include "ibkr/stream/notice_text.h"

#include <fmt/format.h>

namespace quendrix::ibkr {
namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string one_line(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool gap = false;
  for (const char c : text) {
    if (is_control(c)) {
      gap = true;
      continue;
    }
    if (gap && !line.empty() && line.back() != ' ' && c != ' ') line.push_back(' ');
    gap = false;
    line.push_back(c);
  }
  return line;
}

std::string notice_words(const tws::ErrorNotice& notice) {
  return fmt::format("{} {}", notice.code, one_line(notice.message));
}

}  // namespace quendrix::ibkr

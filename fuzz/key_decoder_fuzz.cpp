// The key decoder over terminal bytes as the console's input layer hands
// them on: UTF-8 characters, the paste markers and other key codes. Whatever
// arrives, decoding ends and every event is well formed.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <curses.h>

#include "term/key_decoder.h"
#include "term/paste_collector.h"
#include "text/utf8.h"

namespace {

using quendrix::term::RawInput;

// Byte 0xFF starts an escape for a key code: the next byte picks one.
constexpr std::uint32_t kKeyCodes[] = {
    quendrix::term::kPasteStartKey,
    quendrix::term::kPasteEndKey,
    KEY_UP,
    KEY_DOWN,
    KEY_LEFT,
    KEY_RIGHT,
    KEY_HOME,
    KEY_END,
    KEY_PPAGE,
    KEY_NPAGE,
    KEY_DC,
    KEY_IC,
    KEY_BACKSPACE,
    KEY_ENTER,
    KEY_BTAB,
    KEY_SLEFT,
    KEY_SRIGHT,
    KEY_F(1),
    KEY_F(12),
    KEY_F(63),
    KEY_F(64),
    KEY_RESIZE,
    0x220,
    0x221,
    0x7FFF,
};
constexpr std::uint32_t kNamedCode = 0x220;  // terminfo's name for it below

std::uint32_t code_point_of(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  std::uint32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

std::vector<RawInput> to_items(std::string_view bytes) {
  std::vector<RawInput> items;
  while (!bytes.empty()) {
    if (static_cast<unsigned char>(bytes.front()) == 0xFF && bytes.size() >= 2) {
      const auto pick = static_cast<unsigned char>(bytes[1]) % std::size(kKeyCodes);
      items.push_back(RawInput::key(kKeyCodes[pick]));
      bytes.remove_prefix(2);
      continue;
    }
    // A well-formed sequence is one character; a stray byte stands for itself.
    const std::size_t length =
        std::max<std::size_t>(quendrix::text::utf8_sequence_length(bytes, 0), 1);
    items.push_back(RawInput::character(code_point_of(bytes.substr(0, length))));
    bytes.remove_prefix(length);
  }
  return items;
}

}  // namespace

// The console's direct paste reader over the same bytes, cut into two reads.
void collect_paste(std::string_view bytes) {
  quendrix::term::PasteCollector paste;
  const std::size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
  std::size_t taken = paste.feed(bytes.substr(0, cut));
  if (!paste.ended()) taken = cut + paste.feed(bytes.substr(cut));
  const std::string text = paste.finish().text;
  if (taken > bytes.size() || text.size() > bytes.size() * 3 ||
      !quendrix::text::is_valid_utf8(text)) {
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  collect_paste(bytes);
  const auto items = to_items(bytes);
  std::size_t next = 0;
  const quendrix::term::ReadMore more = [&](std::chrono::milliseconds) -> std::optional<RawInput> {
    if (next == items.size()) return std::nullopt;
    return items[next++];
  };
  const quendrix::term::KeyName name = [](std::uint32_t code) -> std::string_view {
    return code == kNamedCode ? "kLFT5" : code == kNamedCode + 1 ? "kRIT9" : "";
  };
  while (next < items.size()) {
    const RawInput first = items[next++];
    const auto event = quendrix::term::decode_input(first, more, name);
    if (!event) continue;
    if (const auto* paste = std::get_if<quendrix::term::PasteEvent>(&*event)) {
      if (paste->text.size() > quendrix::term::kMaxPasteBytes + 4 ||
          !quendrix::text::is_valid_utf8(paste->text)) {
        std::abort();
      }
    }
  }
  return 0;
}

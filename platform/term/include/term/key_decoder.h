#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "term/event.h"

namespace quendrix::term {

// One item as ncurses' wide-character input hands it out: a character, or a
// key code (KEY_UP, KEY_F(1), ...).
struct RawInput {
  bool is_key = false;
  std::uint32_t value = 0;

  static constexpr RawInput character(std::uint32_t c) { return {false, c}; }
  static constexpr RawInput key(std::uint32_t code) { return {true, code}; }
  friend constexpr bool operator==(const RawInput&, const RawInput&) = default;
};

// Key codes we register for the bracketed-paste markers ESC[200~ and ESC[201~,
// far above the codes ncurses assigns itself.
inline constexpr std::uint32_t kPasteStartKey = 0x7A00;
inline constexpr std::uint32_t kPasteEndKey = 0x7A01;

// Pasted text beyond this is read and dropped.
inline constexpr std::size_t kMaxPasteBytes = 1 << 20;

// Where the decoder takes the rest of a sequence from: the next item within
// `timeout`, or nothing.
using ReadMore = std::function<std::optional<RawInput>(std::chrono::milliseconds timeout)>;

// Name of a key code as terminfo knows it ("kLFT5" for Ctrl+Left); empty
// when unknown.
using KeyName = std::function<std::string_view(std::uint32_t code)>;

struct DecoderTimeouts {
  // An ESC counts as Alt for what is already waiting right behind it.
  std::chrono::milliseconds alt_follow{0};
  // A paste whose end marker does not come within this is closed as it is.
  std::chrono::milliseconds paste_gap{200};
};

// Turns one input item (and whatever belongs to it) into an event:
// ESC + x gives x with Alt, control characters give Ctrl + letter, the
// back-tab key gives BackTab with Shift, a paste marker collects the text up
// to the end marker. Nothing for codes that mean no key to us.
std::optional<Event> decode_input(RawInput first, const ReadMore& more, const KeyName& name,
                                  DecoderTimeouts timeouts = {});

}  // namespace quendrix::term

/*
 * Turns raw curses input, plain characters or KEY_ codes, into key and paste events. decode_input
 * looks at the first item and pulls more through the ReadMore callback, each read bounded by a
 * timeout. A paste start marker collects text until the end marker or a gap. ESC followed soon by
 * another item becomes that key with Alt, ESC [ and ESC O begin unknown sequences that are
 * swallowed, and a lone ESC is the Esc key. Extended keys with no fixed KEY_ code are decoded from
 * the terminfo name that the KeyName callback gives. Input that maps to no key yields nullopt.
 */
#include "term/key_decoder.h"

#include <curses.h>

#include "term/symbols.h"
#include "text/utf8.h"

namespace quendrix::term {
namespace {

constexpr std::uint32_t kEsc = 27;

std::optional<KeyEvent> decode_character(std::uint32_t c) {
  switch (c) {
    // NUL is what terminals send for Ctrl+Space.
    case 0:
      return KeyEvent::character(U' ', {.ctrl = true});
    // Both 8 (Ctrl+H) and 127 (DEL) count as Backspace.
    case 8:
    case 127:
      return KeyEvent::key(KeyCode::Backspace);
    case 9:
      return KeyEvent::key(KeyCode::Tab);
    case 10:
    case 13:
      return KeyEvent::key(KeyCode::Enter);
    case kEsc:
      return KeyEvent::key(KeyCode::Esc);
    default:
      break;
  }
  // The remaining C0 controls become Ctrl+letter: 1 is Ctrl+a and 26 is Ctrl+z. Codes 28 to 31
  // become Ctrl with '\\', ']', '^' and '_'.
  if (c >= 1 && c <= 26) return KeyEvent::character(U'a' + (c - 1), {.ctrl = true});
  if (c >= 28 && c <= 31) return KeyEvent::character(U'\\' + (c - 28), {.ctrl = true});
  // C1 controls, surrogates and values past U+10FFFF are dropped.
  if (c >= 0x80 && c < 0xA0) return std::nullopt;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return KeyEvent::character(static_cast<char32_t>(c));
}

// Keys of xterm's modified forms, named by terminfo's extended capabilities
// ("kLFT5"): the digit encodes 1 + (Shift 1, Alt 2, Ctrl 4).
std::optional<KeyEvent> decode_named(std::string_view name) {
  struct Base {
    std::string_view prefix;
    KeyCode code;
  };
  static constexpr Base kBases[] = {
      {"kUP", KeyCode::Up},        {"kDN", KeyCode::Down},    {"kLFT", KeyCode::Left},
      {"kRIT", KeyCode::Right},    {"kHOM", KeyCode::Home},   {"kEND", KeyCode::End},
      {"kNXT", KeyCode::PageDown}, {"kPRV", KeyCode::PageUp}, {"kDC", KeyCode::Delete},
      {"kIC", KeyCode::Insert},
  };
  for (const Base& base : kBases) {
    // The name must be the prefix plus exactly one character, so "kLFT" or "kLFT10" do not match.
    // Example: "kLFT5" has the digit 5, giving bits 4 and so Ctrl+Left.
    if (name.size() != base.prefix.size() + 1 || !name.starts_with(base.prefix)) continue;
    const char digit = name.back();
    // Digits 1 and 9 encode no modifier set and give no key.
    if (digit < '2' || digit > '8') return std::nullopt;
    // Example: '8' gives 7, which is Shift, Alt and Ctrl together.
    const int bits = digit - '1';
    return KeyEvent::key(
        base.code, {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0});
  }
  return std::nullopt;
}

std::optional<KeyEvent> decode_key_code(std::uint32_t code, const KeyName& name) {
  const Modifiers shift{.shift = true};
  switch (code) {
    case KEY_UP:
      return KeyEvent::key(KeyCode::Up);
    case KEY_DOWN:
      return KeyEvent::key(KeyCode::Down);
    case KEY_LEFT:
      return KeyEvent::key(KeyCode::Left);
    case KEY_RIGHT:
      return KeyEvent::key(KeyCode::Right);
    case KEY_HOME:
      return KeyEvent::key(KeyCode::Home);
    case KEY_END:
      return KeyEvent::key(KeyCode::End);
    case KEY_PPAGE:
      return KeyEvent::key(KeyCode::PageUp);
    case KEY_NPAGE:
      return KeyEvent::key(KeyCode::PageDown);
    case KEY_DC:
      return KeyEvent::key(KeyCode::Delete);
    case KEY_IC:
      return KeyEvent::key(KeyCode::Insert);
    case KEY_BACKSPACE:
      return KeyEvent::key(KeyCode::Backspace);
    case KEY_ENTER:
      return KeyEvent::key(KeyCode::Enter);
    case KEY_BTAB:
      return KeyEvent::key(KeyCode::BackTab, shift);
    case KEY_SR:
      return KeyEvent::key(KeyCode::Up, shift);
    case KEY_SF:
      return KeyEvent::key(KeyCode::Down, shift);
    case KEY_SLEFT:
      return KeyEvent::key(KeyCode::Left, shift);
    case KEY_SRIGHT:
      return KeyEvent::key(KeyCode::Right, shift);
    case KEY_SHOME:
      return KeyEvent::key(KeyCode::Home, shift);
    case KEY_SEND:
      return KeyEvent::key(KeyCode::End, shift);
    case KEY_SPREVIOUS:
      return KeyEvent::key(KeyCode::PageUp, shift);
    case KEY_SNEXT:
      return KeyEvent::key(KeyCode::PageDown, shift);
    case KEY_SDC:
      return KeyEvent::key(KeyCode::Delete, shift);
    case KEY_SIC:
      return KeyEvent::key(KeyCode::Insert, shift);
    default:
      break;
  }
  if (code >= static_cast<std::uint32_t>(KEY_F(1)) &&
      code <= static_cast<std::uint32_t>(KEY_F(63))) {
    // KEY_F(n) is KEY_F0 + n, so the difference is the function number, 1 to 63.
    return KeyEvent::function(code - static_cast<std::uint32_t>(KEY_F0));
  }
  // Codes missing from the fixed table fall back to the terminfo name; without a KeyName callback
  // they are dropped.
  if (name) return decode_named(name(code));
  return std::nullopt;
}

std::optional<KeyEvent> decode_single(RawInput input, const KeyName& name) {
  return input.is_key ? decode_key_code(input.value, name) : decode_character(input.value);
}

PasteEvent read_paste(const ReadMore& more, std::chrono::milliseconds gap) {
  PasteEvent paste;
  // Remembers a CR so that a following LF is skipped; a lone CR still becomes one LF.
  bool after_cr = false;
  // The paste ends at the end marker, or when nothing arrives within gap.
  while (auto item = more(gap)) {
    if (item->is_key) {
      if (item->value == kPasteEndKey) break;
      continue;  // a key code inside a paste carries no text
    }
    const std::uint32_t c = item->value;
    const bool cr = c == '\r';
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;  // CR LF is one line break
    }
    after_cr = cr;
    // Past kMaxPasteBytes the input is still read, so the rest of the paste cannot turn into keys,
    // but it is discarded. The check comes before the append, so the text may pass the cap by the
    // bytes of one character.
    if (paste.text.size() >= kMaxPasteBytes) continue;
    if (cr) {
      paste.text.push_back('\n');
    } else {
      text::append_utf8(paste.text, static_cast<char32_t>(c));
    }
  }
  return paste;
}

// After ESC [ or ESC O: a sequence of a key terminfo does not know. Its
// bytes must never turn into key presses (digits and letters could fire
// hotkeys), so the rest of it is read and dropped. Nothing behind the
// introducer means the user typed Alt+[ or Alt+O.
std::optional<Event> skip_unknown_sequence(std::uint32_t introducer, const ReadMore& more,
                                           std::chrono::milliseconds follow) {
  std::optional<RawInput> item = more(follow);
  if (!item) return KeyEvent::character(static_cast<char32_t>(introducer), {.alt = true});
  // The single item already read is SS3's final byte, and it is dropped.
  if (introducer == 'O') return std::nullopt;  // SS3 carries one final byte
  // At most 64 items are read. Parameter and intermediate bytes (0x20 to 0x3F) keep the loop
  // going, and a final byte or any other item ends it. The item that ends it has already been read
  // and is dropped too.
  for (int taken = 0; item && !item->is_key && taken < 64; ++taken) {
    const std::uint32_t c = item->value;
    if (c >= 0x40 && c <= 0x7E) break;  // final byte
    if (c < 0x20 || c > 0x3F) break;    // not part of a sequence: stop quietly
    item = more(follow);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Event> decode_input(RawInput first, const ReadMore& more, const KeyName& name,
                                  DecoderTimeouts timeouts) {
  // Paste markers arrive as key codes; an end marker with no start before it produces nothing.
  if (first.is_key && first.value == kPasteStartKey) return read_paste(more, timeouts.paste_gap);
  if (first.is_key && first.value == kPasteEndKey) return std::nullopt;
  if (!first.is_key && first.value == kEsc) {
    // The next item counts toward an Alt key only if it arrives within alt_follow; otherwise the
    // ESC stands alone.
    const std::optional<RawInput> next = more(timeouts.alt_follow);
    if (!next) return KeyEvent::key(KeyCode::Esc);
    if (next->is_key && next->value == kPasteStartKey) {
      // An ESC glued to a paste marker belongs to no key; the paste wins.
      return read_paste(more, timeouts.paste_gap);
    }
    if (!next->is_key && (next->value == '[' || next->value == 'O')) {
      return skip_unknown_sequence(next->value, more, timeouts.alt_follow);
    }
    // Example: ESC then 'x' gives Alt+x, and ESC then ESC gives Esc with Alt.
    std::optional<KeyEvent> key = decode_single(*next, name);
    if (!key) return std::nullopt;
    key->modifiers.alt = true;
    return *key;
  }
  std::optional<KeyEvent> key = decode_single(first, name);
  // A first item that decodes to no key, such as a C1 control, yields no event.
  if (!key) return std::nullopt;
  return *key;
}

}  // namespace quendrix::term

/*
 * Describes an input event as one of three things, held together in the Event variant: a key with
 * its code, character, modifiers and kind; a paste's text; or a new terminal size. The KeyEvent
 * factories fill ch according to the code, and describe gives each event a short readable form.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quendrix::term {

enum class KeyCode : std::uint8_t {
  Null,
  Char,  // KeyEvent::ch holds the character
  Enter,
  Esc,
  Tab,
  BackTab,
  Backspace,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Delete,
  Insert,
  F,  // KeyEvent::ch holds the function key's number
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;

  constexpr bool none() const { return !shift && !ctrl && !alt; }
  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Null;
  // Zero unless code is Char or F; function(5) stores 5 here, so equality tells F5 from F6.
  char32_t ch = 0;
  Modifiers modifiers;
  KeyKind kind = KeyKind::Press;

  // Each factory builds a Press event; Repeat and Release must be set on kind directly.
  static constexpr KeyEvent character(char32_t c, Modifiers m = {}) {
    return KeyEvent{KeyCode::Char, c, m, KeyKind::Press};
  }
  static constexpr KeyEvent key(KeyCode code, Modifiers m = {}) {
    return KeyEvent{code, 0, m, KeyKind::Press};
  }
  static constexpr KeyEvent function(unsigned n, Modifiers m = {}) {
    return KeyEvent{KeyCode::F, static_cast<char32_t>(n), m, KeyKind::Press};
  }
  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct PasteEvent {
  std::string text;  // UTF-8, line breaks as "\n"
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

// Width before height, in cells.
struct ResizeEvent {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  friend constexpr bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

using Event = std::variant<KeyEvent, PasteEvent, ResizeEvent>;

// Readable forms for logs and test messages: "Ctrl+a", "Shift+BackTab", "F5",
// "paste(12 bytes)", "resize(80x24)".
std::string describe(const KeyEvent& key);
std::string describe(const Event& event);

}  // namespace quendrix::term

/*
 * Reads hotkey key strings such as "Ctrl+Shift+X" into a KeyChord and matches them against key
 * events. The text after the last "+" names the key; each word before it may set a modifier.
 * find_hotkey parses each binding's text again on every key and returns the first that matches.
 */
#include "app/keys/key_chord.h"

#include <array>
#include <utility>

namespace quendrix {
namespace {

std::optional<KeyChord> key_of_name(std::string_view name) {
  using term::KeyCode;
  // A one-byte name is always a character, so "a" never means a named key.
  // Valid UTF-8 makes that byte ASCII; any other byte is no character.
  if (name.size() == 1) {
    const auto byte = static_cast<unsigned char>(name[0]);
    if (byte >= 0x80) return std::nullopt;
    return KeyChord{KeyCode::Char, static_cast<char32_t>(byte), {}};
  }
  // "Space" maps to a Char key carrying a blank, so it compares like a typed character.
  static constexpr std::array<std::pair<std::string_view, KeyCode>, 9> kNamed = {{
      {"Enter", KeyCode::Enter},
      {"Esc", KeyCode::Esc},
      {"Tab", KeyCode::Tab},
      {"Backspace", KeyCode::Backspace},
      {"Up", KeyCode::Up},
      {"Down", KeyCode::Down},
      {"Left", KeyCode::Left},
      {"Right", KeyCode::Right},
      {"Space", KeyCode::Char},
  }};
  for (const auto& [text, code] : kNamed) {
    if (name != text) continue;
    // Named keys other than Space carry ch 0, which same_key ignores for codes other than Char.
    return KeyChord{code, code == KeyCode::Char ? U' ' : U'\0', {}};
  }
  return std::nullopt;
}

void add_modifier(term::Modifiers& modifiers, std::string_view word) {
  // Words compare case-sensitively: "ctrl" sets nothing.
  if (word == "Shift") modifiers.shift = true;
  if (word == "Ctrl") modifiers.ctrl = true;
  if (word == "Alt") modifiers.alt = true;
}

bool same_key(const KeyChord& chord, const term::KeyEvent& key) {
  if (chord.code != key.code) return false;
  return chord.code != term::KeyCode::Char || chord.ch == key.ch;
}

}  // namespace

std::optional<KeyChord> parse_key_chord(std::string_view text) {
  // Every "+" splits, so "Ctrl++" ends in an empty key name.
  const std::size_t last_plus = text.rfind('+');
  const std::string_view name =
      last_plus == std::string_view::npos ? text : text.substr(last_plus + 1);
  std::optional<KeyChord> chord = key_of_name(name);
  // A text with no "+" is a bare key with no modifiers.
  if (!chord || last_plus == std::string_view::npos) return chord;

  std::string_view words = text.substr(0, last_plus);
  while (true) {
    const std::size_t plus = words.find('+');
    // For the last word find gives npos, and substr takes the rest: "Ctrl+Shift" sets Ctrl, then
    // Shift.
    add_modifier(chord->modifiers, words.substr(0, plus));
    if (plus == std::string_view::npos) break;
    words.remove_prefix(plus + 1);
  }
  return chord;
}

bool key_chord_matches(const KeyChord& chord, const term::KeyEvent& key) {
  if (!same_key(chord, key)) return false;
  // Shift is added to the event's modifiers, not taken away: a chord without Shift does not match
  // an event that has Shift.
  term::Modifiers with_shift = key.modifiers;
  with_shift.shift = true;
  return chord.modifiers == key.modifiers || chord.modifiers == with_shift;
}

const HotkeyBinding* find_hotkey(const std::vector<HotkeyBinding>& bindings,
                                 const term::KeyEvent& key) {
  for (const HotkeyBinding& binding : bindings) {
    // A binding whose text does not parse is skipped, never matched.
    const std::optional<KeyChord> chord = parse_key_chord(binding.key);
    if (chord && key_chord_matches(*chord, key)) return &binding;
  }
  return nullptr;
}

}  // namespace quendrix

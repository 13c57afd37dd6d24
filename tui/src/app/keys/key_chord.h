#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "term/event.h"

namespace quendrix {

// A hotkey's key as written in the configuration, e.g. "Shift+!" or "Alt+1".
struct KeyChord {
  term::KeyCode code = term::KeyCode::Null;
  char32_t ch = 0;  // the character when code is Char
  term::Modifiers modifiers;

  friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Modifier words joined to a key name by "+". Unknown modifier words are
// ignored; an unknown key name gives nothing, so such a binding never fires.
std::optional<KeyChord> parse_key_chord(std::string_view text);

// Shift in the chord is optional in the event (the console reports no Shift
// for "!" or "C"); Ctrl and Alt must be held exactly as written.
bool key_chord_matches(const KeyChord& chord, const term::KeyEvent& key);

// The first binding, in configuration order, whose key matches.
const HotkeyBinding* find_hotkey(const std::vector<HotkeyBinding>& bindings,
                                 const term::KeyEvent& key);

}  // namespace quendrix

/*
 * Checks how chord text such as "Ctrl+Alt+x" becomes a KeyChord, how a chord is matched against a
 * KeyEvent, and how find_hotkey picks a binding from a list. The parse table covers modifier
 * words, named keys and texts that give no chord at all. The match table shows that Shift in a
 * chord lets the key match with or without Shift, while Ctrl and Alt must agree exactly. The
 * hotkey tests send raw terminal input through term::decode_input, as the console would, so the
 * default bindings are judged on the events a terminal really produces; they also check that the
 * earliest matching binding in list order is returned.
 */
#include "app/keys/key_chord.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "term/key_decoder.h"

namespace quendrix {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Modifiers;

constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};

// Builders for expected chords: a character chord carries KeyCode::Char and its character, and a
// named key carries 0 as its character.
KeyChord chr(char32_t c, Modifiers m = {}) { return {KeyCode::Char, c, m}; }
KeyChord named(KeyCode code, Modifiers m = {}) { return {code, 0, m}; }

TEST(ParseKeyChord, NamesAndModifierWords) {
  const struct {
    std::string text;
    std::optional<KeyChord> expected;
  } cases[] = {
      {"Shift+!", chr(U'!', kShift)},
      {"Alt+1", chr(U'1', kAlt)},
      {"a", chr(U'a')},
      {"Ctrl+Alt+Shift+x", chr(U'x', {.shift = true, .ctrl = true, .alt = true})},
      {"Shift+Shift+a", chr(U'a', kShift)},
      {"shift+X", chr(U'X')},  // modifier words are case-sensitive
      {"Control+Win+a", chr(U'a')},
      {"+a", chr(U'a')},
      {"Ctrl+a+b", chr(U'b', kCtrl)},  // "a" in a modifier position is ignored
      {"Space", chr(U' ')},
      {"Alt+Space", chr(U' ', kAlt)},
      {"Enter", named(KeyCode::Enter)},
      {"Esc", named(KeyCode::Esc)},
      {"Ctrl+Tab", named(KeyCode::Tab, kCtrl)},
      {"Backspace", named(KeyCode::Backspace)},
      {"Up", named(KeyCode::Up)},
      {"Down", named(KeyCode::Down)},
      {"Left", named(KeyCode::Left)},
      {"Shift+Right", named(KeyCode::Right, kShift)},
      // No key at all: unknown names, wrong case, more than one byte, empty.
      {"F1", std::nullopt},
      {"Home", std::nullopt},
      {"enter", std::nullopt},
      {"\u00bd", std::nullopt},
      {"", std::nullopt},
      {"Shift+", std::nullopt},
      {"Ctrl++", std::nullopt},
      {"+", std::nullopt},
      {std::string(1, '\xe9'), std::nullopt},
  };
  // The whole optional is compared, so a nullopt case fails if any chord comes back. The table
  // shows that repeated or unknown modifier words are dropped without error, and that only the
  // last part after a '+' names the key.
  for (const auto& c : cases) EXPECT_EQ(parse_key_chord(c.text), c.expected) << c.text;
}

TEST(KeyChordMatches, ShiftIsOptionalCtrlAndAltExact) {
  const struct {
    std::string chord;
    KeyEvent key;
    bool expected;
  } cases[] = {
      {"Shift+!", KeyEvent::character(U'!'), true},
      {"Shift+!", KeyEvent::character(U'!', kShift), true},
      {"Shift+!", KeyEvent::character(U'!', kCtrl), false},
      {"Shift+!", KeyEvent::character(U'!', {.shift = true, .ctrl = true}), false},
      {"Alt+1", KeyEvent::character(U'1', kAlt), true},
      {"Alt+1", KeyEvent::character(U'1'), false},
      {"Alt+1", KeyEvent::character(U'1', {.shift = true, .alt = true}), false},
      {"Alt+1", KeyEvent::character(U'1', {.ctrl = true, .alt = true}), false},
      {"shift+X", KeyEvent::character(U'X'), true},
      {"shift+X", KeyEvent::character(U'X', kShift), false},
      {"Shift+C", KeyEvent::character(U'c'), false},  // characters are case-sensitive
      {"Ctrl+e", KeyEvent::character(U'e', kCtrl), true},
      {"Ctrl+e", KeyEvent::character(U'e'), false},
      {"Space", KeyEvent::character(U' '), true},
      {"Enter", KeyEvent::key(KeyCode::Enter), true},
      {"Enter", KeyEvent::key(KeyCode::Enter, kAlt), false},
      {"Shift+Up", KeyEvent::key(KeyCode::Up), true},
      {"Shift+Up", KeyEvent::key(KeyCode::Up, kShift), true},
      {"Up", KeyEvent::key(KeyCode::Up, kShift), false},
      {"Left", KeyEvent::key(KeyCode::Right), false},
      {"Tab", KeyEvent::key(KeyCode::BackTab, kShift), false},
  };
  // Each chord text in this table must parse. ASSERT ends the whole test at the first one that
  // does not, because a match can't be judged without a chord.
  for (const auto& c : cases) {
    const std::optional<KeyChord> chord = parse_key_chord(c.chord);
    ASSERT_TRUE(chord) << c.chord;
    EXPECT_EQ(key_chord_matches(*chord, c.key), c.expected) << c.chord << " vs " << describe(c.key);
  }
}

// What the console hands over for a run of raw terminal input.
std::optional<KeyEvent> console_key(std::vector<term::RawInput> raw) {
  // The first raw input goes straight to decode_input. The rest wait in a queue that the more
  // callback hands out one at a time, ignoring the wait it is given and returning nullopt once the
  // queue is empty, so a sequence that starts with Esc can decode into one event.
  std::deque<term::RawInput> rest(raw.begin() + 1, raw.end());
  auto more = [&rest](std::chrono::milliseconds) -> std::optional<term::RawInput> {
    if (rest.empty()) return std::nullopt;
    const term::RawInput next = rest.front();
    rest.pop_front();
    return next;
  };
  const std::optional<term::Event> event = term::decode_input(raw.front(), more, nullptr);
  // Only key events count. Any other event, or none at all, gives nullopt, which the caller's
  // ASSERT reports.
  if (!event || !std::holds_alternative<KeyEvent>(*event)) return std::nullopt;
  return std::get<KeyEvent>(*event);
}

TEST(FindHotkey, DefaultBindingsFireOnWhatTheConsoleReports) {
  using term::RawInput;
  // Raw 27 is Esc. A terminal sends a character typed with Alt as Esc followed by that character,
  // and the Alt cases rely on this.
  const RawInput esc = RawInput::character(27);
  const struct {
    std::vector<RawInput> typed;
    std::optional<std::size_t> binding;  // index into the defaults
  } cases[] = {
      {{RawInput::character('!')}, 0},
      {{RawInput::character('@')}, 1},
      {{esc, RawInput::character('1')}, 2},
      {{esc, RawInput::character('2')}, 3},
      {{RawInput::character('C')}, 4},
      {{RawInput::character('X')}, 5},
      {{RawInput::character('1')}, std::nullopt},
      {{esc, RawInput::character('!')}, std::nullopt},  // Alt is not optional
      {{RawInput::character('x')}, std::nullopt},
      {{RawInput::character(3)}, std::nullopt},  // Ctrl+C
  };
  const std::vector<HotkeyBinding> defaults = default_hotkeys();
  for (const auto& c : cases) {
    const std::optional<KeyEvent> key = console_key(c.typed);
    ASSERT_TRUE(key);
    const HotkeyBinding* found = find_hotkey(defaults, *key);
    // A nullopt binding means no default may fire. Otherwise the exact element of defaults is
    // expected, compared by address, so an equal binding elsewhere in the list would fail.
    if (!c.binding) {
      EXPECT_EQ(found, nullptr) << describe(*key);
    } else {
      EXPECT_EQ(found, &defaults[*c.binding]) << describe(*key);
    }
  }
}

TEST(FindHotkey, FirstMatchInConfigurationOrderWins) {
  // Bindings 1, 2 and 3 all match Ctrl+1, binding 1 because its Shift is optional, so the expected
  // address shows that the earliest one wins even over a different action.
  const std::vector<HotkeyBinding> bindings = {
      {"F1", "limit_buy", std::nullopt, std::nullopt},  // never matches anything
      {"Shift+Ctrl+1", "limit_buy", std::nullopt, std::nullopt},
      {"Ctrl+1", "limit_sell", std::nullopt, std::nullopt},
      {"Ctrl+1", "close_half", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(find_hotkey(bindings, KeyEvent::character(U'1', kCtrl)), &bindings[1]);
  // "F1" does not parse, so binding 0 matches nothing, not even the F1 key itself. An empty list
  // also gives nullptr.
  EXPECT_EQ(find_hotkey(bindings, KeyEvent::function(1)), nullptr);
  EXPECT_EQ(find_hotkey({}, KeyEvent::character(U'1', kCtrl)), nullptr);
}

}  // namespace
}  // namespace quendrix

/*
 * Checks decode_input, which turns one raw input item, plus any items it reads after it, into a
 * key event, a paste event or nothing. Feed hands the decoder the first item and serves the rest
 * through the reader callback, so each check can see how much input a decode consumed. The cases
 * cover plain characters, control characters and curses key codes, Esc as an Alt prefix, unknown
 * escape sequences, keys whose modifiers come from a key name, bracketed paste, and the names
 * describe gives to events.
 */
#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

// Only for the KEY_* codes that ncurses hands the decoder.
#include <curses.h>

namespace quendrix::term {
namespace {

using R = RawInput;

// Feeds the first item to the decoder and the rest through its reader.
struct Feed {
  // Items the reader hands out, in order. Whatever remains after a decode is input the decoder
  // left unread.
  std::deque<RawInput> rest;
  // Names the decoder may look up by key code. A code missing from the map gets an empty name.
  std::map<std::uint32_t, std::string> names;
  // Counts the calls to the reader, including calls that found nothing.
  std::size_t reads = 0;

  std::optional<Event> decode(RawInput first) {
    // The wait limit is ignored, and an empty queue answers nullopt at once, which ends whatever
    // the decoder was collecting.
    const ReadMore more = [this](std::chrono::milliseconds) -> std::optional<RawInput> {
      ++reads;
      if (rest.empty()) return std::nullopt;
      RawInput next = rest.front();
      rest.pop_front();
      return next;
    };
    const KeyName name = [this](std::uint32_t code) -> std::string_view {
      auto it = names.find(code);
      return it == names.end() ? std::string_view() : std::string_view(it->second);
    };
    return decode_input(first, more, name);
  }
};

// Turns UTF-32 text into one character item per code point.
std::deque<RawInput> chars(std::u32string_view text) {
  std::deque<RawInput> out;
  for (char32_t c : text) out.push_back(R::character(c));
  return out;
}

struct KeyCase {
  const char* name;
  std::vector<RawInput> input;
  std::optional<KeyEvent> want;
};

constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};

// Curses key macros are ints, while the decoder's key items take unsigned codes.
std::uint32_t code(int key) { return static_cast<std::uint32_t>(key); }

TEST(DecodeInput, MapsCharactersAndKeyCodesToTheKeyModel) {
  // Ctrl letters arrive as their control codes (1 for a, 26 for z). An Esc followed by one more
  // item gives that item's event with Alt added.
  const KeyCase cases[] = {
      {"letter", {R::character('a')}, KeyEvent::character('a')},
      {"upper case arrives without Shift", {R::character('A')}, KeyEvent::character('A')},
      {"symbol", {R::character('!')}, KeyEvent::character('!')},
      {"non-ascii character", {R::character(U'½')}, KeyEvent::character(U'½')},
      {"space", {R::character(' ')}, KeyEvent::character(' ')},
      {"carriage return is Enter", {R::character('\r')}, KeyEvent::key(KeyCode::Enter)},
      {"line feed is Enter", {R::character('\n')}, KeyEvent::key(KeyCode::Enter)},
      {"keypad enter", {R::key(code(KEY_ENTER))}, KeyEvent::key(KeyCode::Enter)},
      {"tab", {R::character('\t')}, KeyEvent::key(KeyCode::Tab)},
      {"back-tab carries Shift", {R::key(code(KEY_BTAB))}, KeyEvent::key(KeyCode::BackTab, kShift)},
      {"DEL is Backspace", {R::character(127)}, KeyEvent::key(KeyCode::Backspace)},
      {"BS is Backspace", {R::character(8)}, KeyEvent::key(KeyCode::Backspace)},
      {"backspace key", {R::key(code(KEY_BACKSPACE))}, KeyEvent::key(KeyCode::Backspace)},
      {"Ctrl+a", {R::character(1)}, KeyEvent::character('a', kCtrl)},
      {"Ctrl+r", {R::character(18)}, KeyEvent::character('r', kCtrl)},
      {"Ctrl+z", {R::character(26)}, KeyEvent::character('z', kCtrl)},
      {"Ctrl+space", {R::character(0)}, KeyEvent::character(' ', kCtrl)},
      {"Ctrl+backslash", {R::character(28)}, KeyEvent::character('\\', kCtrl)},
      {"up", {R::key(code(KEY_UP))}, KeyEvent::key(KeyCode::Up)},
      {"down", {R::key(code(KEY_DOWN))}, KeyEvent::key(KeyCode::Down)},
      {"left", {R::key(code(KEY_LEFT))}, KeyEvent::key(KeyCode::Left)},
      {"right", {R::key(code(KEY_RIGHT))}, KeyEvent::key(KeyCode::Right)},
      {"home", {R::key(code(KEY_HOME))}, KeyEvent::key(KeyCode::Home)},
      {"end", {R::key(code(KEY_END))}, KeyEvent::key(KeyCode::End)},
      {"page up", {R::key(code(KEY_PPAGE))}, KeyEvent::key(KeyCode::PageUp)},
      {"page down", {R::key(code(KEY_NPAGE))}, KeyEvent::key(KeyCode::PageDown)},
      {"delete", {R::key(code(KEY_DC))}, KeyEvent::key(KeyCode::Delete)},
      {"insert", {R::key(code(KEY_IC))}, KeyEvent::key(KeyCode::Insert)},
      {"F1", {R::key(code(KEY_F(1)))}, KeyEvent::function(1)},
      {"F12", {R::key(code(KEY_F(12)))}, KeyEvent::function(12)},
      {"shifted left", {R::key(code(KEY_SLEFT))}, KeyEvent::key(KeyCode::Left, kShift)},
      {"lone Esc", {R::character(27)}, KeyEvent::key(KeyCode::Esc)},
      {"Alt+1", {R::character(27), R::character('1')}, KeyEvent::character('1', kAlt)},
      {"Alt+x", {R::character(27), R::character('x')}, KeyEvent::character('x', kAlt)},
      {"Ctrl+Alt+a",
       {R::character(27), R::character(1)},
       KeyEvent::character('a', {.ctrl = true, .alt = true})},
      {"Alt+Left", {R::character(27), R::key(code(KEY_LEFT))}, KeyEvent::key(KeyCode::Left, kAlt)},
      {"Alt+Esc", {R::character(27), R::character(27)}, KeyEvent::key(KeyCode::Esc, kAlt)},
      {"unknown key code", {R::key(code(KEY_MOUSE))}, std::nullopt},
      {"C1 control character", {R::character(0x85)}, std::nullopt},
      {"stray paste end", {R::key(kPasteEndKey)}, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    Feed feed;
    // Everything after the first item goes to the reader.
    feed.rest.assign(c.input.begin() + 1, c.input.end());
    const std::optional<Event> got = feed.decode(c.input.front());
    if (!c.want) {
      // gtest builds the streamed message only when the check fails, that is, only when got holds
      // a value, so *got is valid there.
      EXPECT_FALSE(got.has_value()) << c.name << ": " << describe(*got);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    ASSERT_TRUE(std::holds_alternative<KeyEvent>(*got)) << c.name;
    EXPECT_EQ(std::get<KeyEvent>(*got), *c.want)
        << c.name << ": got " << describe(*got) << ", want " << describe(*c.want);
    // Each case must use up exactly its own input, no more and no less.
    EXPECT_TRUE(feed.rest.empty()) << c.name << ": input left over";
    EXPECT_EQ(std::get<KeyEvent>(*got).kind, KeyKind::Press) << c.name;
  }
}

TEST(DecodeInput, EscOnlyTakesWhatFollowsItForAlt) {
  Feed feed;
  feed.rest = chars(U"ab");
  EXPECT_EQ(std::get<KeyEvent>(*feed.decode(R::character(27))), KeyEvent::character('a', kAlt));
  EXPECT_EQ(feed.rest.size(), 1u);  // 'b' is the next key, untouched
}

TEST(DecodeInput, UnknownEscapeSequencesNeverBecomeKeyPresses) {
  // After an Esc, a '[' or 'O' with more input behind it opens a sequence that is read through its
  // final byte and then dropped. left counts the items still unread, such as the 'q' after the
  // '~'. With nothing behind them, '[' and 'O' are plain Alt keys.
  const struct {
    const char* name;
    std::u32string rest;
    std::optional<KeyEvent> want;
    std::size_t left;
  } cases[] = {
      {"CSI with parameters", U"[1;5P", std::nullopt, 0},
      {"CSI then the next key stays", U"[15;2~q", std::nullopt, 1},
      {"SS3 with its final byte", U"OX", std::nullopt, 0},
      {"Alt+[ alone", U"[", KeyEvent::character('[', kAlt), 0},
      {"Alt+O alone", U"O", KeyEvent::character('O', kAlt), 0},
  };
  for (const auto& c : cases) {
    Feed feed;
    feed.rest = chars(c.rest);
    const std::optional<Event> got = feed.decode(R::character(27));
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(std::get<KeyEvent>(*got), *c.want) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name << ": " << describe(*got);
    }
    EXPECT_EQ(feed.rest.size(), c.left) << c.name;
  }
}

TEST(DecodeInput, ModifiedKeysNamedByTerminfo) {
  // In these cases the digit after the key's name, minus one, reads as bits: 1 is Shift, 2 is Alt,
  // 4 is Ctrl. So 5 is Ctrl, 6 is Shift+Ctrl and 8 is all three. A 9, a name without a digit and
  // an unknown base name all give nothing.
  const struct {
    std::string name;
    std::optional<KeyEvent> want;
  } cases[] = {
      {"kLFT5", KeyEvent::key(KeyCode::Left, kCtrl)},
      {"kRIT3", KeyEvent::key(KeyCode::Right, kAlt)},
      {"kUP2", KeyEvent::key(KeyCode::Up, kShift)},
      {"kDN6", KeyEvent::key(KeyCode::Down, {.shift = true, .ctrl = true})},
      {"kHOM8", KeyEvent::key(KeyCode::Home, {.shift = true, .ctrl = true, .alt = true})},
      {"kNXT5", KeyEvent::key(KeyCode::PageDown, kCtrl)},
      {"kDC3", KeyEvent::key(KeyCode::Delete, kAlt)},
      {"kLFT9", std::nullopt},
      {"kLFT", std::nullopt},
      {"kxOUT", std::nullopt},
  };
  for (const auto& c : cases) {
    Feed feed;
    // The decoder sees only the name mapped to this code.
    feed.names[600] = c.name;
    const std::optional<Event> got = feed.decode(R::key(600));
    if (!c.want) {
      EXPECT_FALSE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(std::get<KeyEvent>(*got), *c.want) << c.name << ": got " << describe(*got);
  }
}

TEST(DecodeInput, BracketedPasteArrivesAsOnePasteEvent) {
  Feed feed;
  feed.rest = chars(U"AAPL\r10\r\n½");
  feed.rest.push_back(R::key(kPasteEndKey));
  feed.rest.push_back(R::character('q'));
  const std::optional<Event> got = feed.decode(R::key(kPasteStartKey));
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(std::holds_alternative<PasteEvent>(*got)) << describe(*got);
  // Inside a paste, a lone CR and a CR LF pair each become one LF, so AAPL CR 10 CR LF turns into
  // AAPL LF 10 LF.
  EXPECT_EQ(std::get<PasteEvent>(*got).text, "AAPL\n10\n½");
  // The key after the paste is left for the next read.
  ASSERT_EQ(feed.rest.size(), 1u);
  EXPECT_EQ(feed.rest.front(), R::character('q'));
}

TEST(DecodeInput, PasteWithoutEndMarkerEndsWhenInputStops) {
  Feed feed;
  feed.rest = chars(U"abc");
  feed.rest.push_back(R::key(code(KEY_UP)));  // key codes carry no text
  // The paste ends when the reader runs dry, and the up key adds nothing to the text.
  const std::optional<Event> got = feed.decode(R::key(kPasteStartKey));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(std::get<PasteEvent>(*got).text, "abc");
}

TEST(DecodeInput, HugePasteIsCappedAndFullyConsumed) {
  Feed feed;
  // The paste holds 100 bytes more than the cap, all plain characters.
  feed.rest.assign(kMaxPasteBytes + 100, R::character('x'));
  feed.rest.push_back(R::key(kPasteEndKey));
  feed.rest.push_back(R::character('q'));
  const std::optional<Event> got = feed.decode(R::key(kPasteStartKey));
  ASSERT_TRUE(got.has_value());
  // The text stops at the cap, but the rest of the paste up to the end marker is still read,
  // leaving only the 'q'.
  EXPECT_EQ(std::get<PasteEvent>(*got).text.size(), kMaxPasteBytes);
  EXPECT_EQ(feed.rest.size(), 1u);
}

TEST(Describe, NamesKeysForMessages) {
  // Modifier names come before the key, joined by '+'. A paste is named by its byte count and a
  // resize by width x height.
  EXPECT_EQ(describe(KeyEvent::character('a', {.ctrl = true, .alt = true})), "Ctrl+Alt+a");
  EXPECT_EQ(describe(KeyEvent::key(KeyCode::BackTab, kShift)), "Shift+BackTab");
  EXPECT_EQ(describe(Event{KeyEvent::function(5)}), "F5");
  EXPECT_EQ(describe(Event{PasteEvent{"abc"}}), "paste(3 bytes)");
  EXPECT_EQ(describe(Event{ResizeEvent{80, 24}}), "resize(80x24)");
}

}  // namespace
}  // namespace quendrix::term

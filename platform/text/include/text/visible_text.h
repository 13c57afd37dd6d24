#pragma once

#include <string>
#include <string_view>

namespace quendrix::text {

// One line of text that is safe to write to a terminal or a log file, as
// every trace line is before it leaves the program: a line break (CR LF, CR,
// LF, U+2028 or U+2029) and a tab become one space each, so one message
// stays one line; every other C0 control and DEL is shown in caret notation
// (ESC as "^[", BEL as "^G", DEL as "^?"); a C1 control (U+0080-U+009F) as
// "\x" and its two hex digits ("\x9B"); an invisible format character
// (is_invisible_format_character) as "\u" and its four ("\u202E"), or
// beyond U+FFFF as "\U" and its eight ("\U000E0041"); each ill-formed UTF-8
// sequence as U+FFFD. All other text, non-ASCII included,
// stays as it is, so the rule is idempotent.
std::string visible_line(std::string_view bytes);

// The text with each line break (CR LF, CR, LF, U+2028 or U+2029) and each
// tab turned into one space and nothing else changed: for peer text on a
// one-line screen region, whose drawing already shows the other controls
// harmlessly.
std::string line_breaks_as_spaces(std::string_view bytes);

}  // namespace quendrix::text

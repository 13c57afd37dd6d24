/*
 * Turns input events into short readable strings for logs and tests. Modifiers come first as
 * prefixes, then the key's name or its character, then a suffix for repeats and releases. A paste
 * shows only its byte count and a resize only its size.
 */
#include "term/event.h"

#include "term/symbols.h"
#include "text/utf8.h"

namespace quendrix::term {
namespace {

const char* code_name(KeyCode code) {
  switch (code) {
    case KeyCode::Null:
      return "Null";
    case KeyCode::Char:
      return "Char";
    case KeyCode::Enter:
      return "Enter";
    case KeyCode::Esc:
      return "Esc";
    case KeyCode::Tab:
      return "Tab";
    case KeyCode::BackTab:
      return "BackTab";
    case KeyCode::Backspace:
      return "Backspace";
    case KeyCode::Left:
      return "Left";
    case KeyCode::Right:
      return "Right";
    case KeyCode::Up:
      return "Up";
    case KeyCode::Down:
      return "Down";
    case KeyCode::Home:
      return "Home";
    case KeyCode::End:
      return "End";
    case KeyCode::PageUp:
      return "PageUp";
    case KeyCode::PageDown:
      return "PageDown";
    case KeyCode::Delete:
      return "Delete";
    case KeyCode::Insert:
      return "Insert";
    case KeyCode::F:
      return "F";
  }
  // Reached only by a value outside the listed enumerators.
  return "?";
}

}  // namespace

std::string describe(const KeyEvent& key) {
  std::string out;
  if (key.modifiers.ctrl) out += "Ctrl+";
  if (key.modifiers.alt) out += "Alt+";
  if (key.modifiers.shift) out += "Shift+";
  if (key.code == KeyCode::Char) {
    // A Char key shows the character itself in UTF-8, so Ctrl with 'a' reads "Ctrl+a".
    text::append_utf8(out, key.ch);
  } else {
    out += code_name(key.code);
    // For F keys ch holds the function number, so F5 reads "F5".
    if (key.code == KeyCode::F) out += std::to_string(static_cast<unsigned>(key.ch));
  }
  if (key.kind == KeyKind::Repeat) out += " (repeat)";
  if (key.kind == KeyKind::Release) out += " (release)";
  return out;
}

std::string describe(const Event& event) {
  if (const auto* key = std::get_if<KeyEvent>(&event)) return describe(*key);
  if (const auto* paste = std::get_if<PasteEvent>(&event)) {
    // Only the length is given, so pasted text never ends up in a log.
    return "paste(" + std::to_string(paste->text.size()) + " bytes)";
  }
  // Anything that is neither a key nor a paste is read as a resize.
  const auto& size = std::get<ResizeEvent>(event);
  return "resize(" + std::to_string(size.width) + "x" + std::to_string(size.height) + ")";
}

}  // namespace quendrix::term

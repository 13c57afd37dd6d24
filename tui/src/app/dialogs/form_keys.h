#pragma once

#include <algorithm>
#include <concepts>
#include <optional>
#include <span>
#include <string>

#include "app/dialogs/text_input.h"
#include "term/event.h"

namespace quendrix {

// A dialog's form as the keys every form shares see it: a focused field, the
// fields Tab visits, the focused text (none on a toggle), which characters
// that text takes and the focused toggle.
template <class Form>
concept KeyedForm = requires(Form& form, const Form& view, char32_t ch) {
  { view.tab_order() } -> std::convertible_to<std::span<const decltype(view.field)>>;
  { form.focused_text() } -> std::same_as<std::string*>;
  { view.typed(ch) } -> std::same_as<std::optional<char32_t>>;
  form.toggle();
};

// What a shared key did; the dialog finishes Close, Submit and FocusMoved.
// Edited: a character or Backspace went to the focused text (the field's
// filter may have refused the character). Other: a toggle flipped, or nothing.
enum class FormKey { Close, Submit, FocusMoved, Edited, Other };

// The field after `field` in Tab order (before it, with `back`), wrapping at
// the ends; the first field when `field` is not in the order.
template <class Field>
Field step_focus(std::span<const Field> order, Field field, bool back) {
  const auto at = std::ranges::find(order, field);
  if (at == order.end()) return order.front();
  const auto index = static_cast<std::size_t>(at - order.begin());
  if (back) return order[index == 0 ? order.size() - 1 : index - 1];
  return order[(index + 1) % order.size()];
}

// Esc closes, Enter submits, Tab and Shift-Tab (or BackTab) move the focus,
// Backspace erases, Left, Right and a space flip the focused toggle, and a
// character goes to the focused text as the form takes it.
template <KeyedForm Form>
FormKey apply_form_key(Form& form, const term::KeyEvent& key) {
  using term::KeyCode;
  switch (key.code) {
    case KeyCode::Esc:
      return FormKey::Close;
    case KeyCode::Enter:
      return FormKey::Submit;
    case KeyCode::Tab:
    case KeyCode::BackTab: {
      const bool back = key.code == KeyCode::BackTab || key.modifiers.shift;
      form.field = step_focus(form.tab_order(), form.field, back);
      return FormKey::FocusMoved;
    }
    case KeyCode::Backspace:
      if (std::string* text = form.focused_text()) {
        remove_last_char(*text);
        return FormKey::Edited;
      }
      break;
    case KeyCode::Left:
    case KeyCode::Right:
      form.toggle();
      break;
    case KeyCode::Char:
      if (std::string* text = form.focused_text()) {
        if (const auto ch = form.typed(key.ch)) append_char(*text, *ch);
        return FormKey::Edited;
      }
      if (key.ch == U' ') form.toggle();
      break;
    default:
      break;
  }
  return FormKey::Other;
}

}  // namespace quendrix

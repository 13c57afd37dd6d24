/*
 * Turns a hotkey binding into the legend's two short texts: the key with its modifier words
 * shortened, and the action as a brief label.
 */
#include "app/draw/hotkey_legend.h"

#include <fmt/format.h>

#include "app/draw/figure_forms.h"

namespace quendrix {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Searching again from the end of the inserted text keeps a replacement from being scanned and
  // replaced a second time.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string hotkey_key_text(std::string_view key) {
  // The three passes shorten each word on its own: "Ctrl+Shift+X" becomes "C-S-X".
  return replace_all(replace_all(replace_all(std::string(key), "Shift+", "S-"), "Alt+", "M-"),
                     "Ctrl+", "C-");
}

std::string hotkey_label(std::string_view action, std::optional<double> quantity) {
  // With no configured quantity the label shows 1, the quantity a limit hotkey sends when none is
  // set; unknown actions show their own name.
  const std::string shown = quantity ? quantity_text(*quantity) : "1";
  if (action == "limit_buy") return fmt::format("buy×{}", shown);
  if (action == "limit_sell") return fmt::format("sell×{}", shown);
  if (action == "close_half") return "½close";
  if (action == "close_position") return "close";
  return std::string(action);
}

}  // namespace quendrix

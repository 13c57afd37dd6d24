/*
 * Builds CoreError values through one factory per kind and renders them for people through
 * display(), which puts the kind's label before the payload text.
 */
#include "core_error.h"

namespace quendrix {

CoreError CoreError::config(std::string text) { return {CoreErrorKind::Config, std::move(text)}; }
CoreError CoreError::login(std::string text) { return {CoreErrorKind::Login, std::move(text)}; }
CoreError CoreError::http(std::string text) { return {CoreErrorKind::Http, std::move(text)}; }
CoreError CoreError::websocket(std::string text) {
  return {CoreErrorKind::WebSocket, std::move(text)};
}
CoreError CoreError::json(std::string reader_message) {
  return {CoreErrorKind::Json, std::move(reader_message)};
}
CoreError CoreError::io(std::string message) { return {CoreErrorKind::Io, std::move(message)}; }
// Only this kind stores the paper-money flag; its text is the account, which display() places
// inside the guard message.
CoreError CoreError::live_account_guard(std::string account, std::optional<bool> paper_money) {
  return {CoreErrorKind::LiveAccountGuard, std::move(account), paper_money};
}

CoreError CoreError::not_sent(std::string why) { return {CoreErrorKind::NotSent, std::move(why)}; }

// Renders the flag for the guard message, so an unknown flag (None) stays distinct from
// Some(false).
std::string debug_form(std::optional<bool> flag) {
  if (!flag) return "None";
  return *flag ? "Some(true)" : "Some(false)";
}

std::string CoreError::display() const {
  switch (kind_) {
    case CoreErrorKind::Config:
      return "config error: " + text_;
    case CoreErrorKind::Login:
      return "login failed: " + text_;
    case CoreErrorKind::Http:
      return "HTTP error: " + text_;
    case CoreErrorKind::WebSocket:
      return "WebSocket error: " + text_;
    case CoreErrorKind::Json:
      return "JSON error: " + text_;
    case CoreErrorKind::Io:
      return "IO error: " + text_;
    case CoreErrorKind::LiveAccountGuard:
      return fmt::format(
          "live account guard: account {} is not a paper account (paperMoney={}). "
          "Set allow_live = true to trade on live accounts.",
          text_, debug_form(paper_money_));
    // Not-sent text is shown as it is, with no kind label in front.
    case CoreErrorKind::NotSent:
      return text_;
  }
  // Reached only for a kind value outside the enumerators, which then shows its bare text.
  return text_;
}

}  // namespace quendrix

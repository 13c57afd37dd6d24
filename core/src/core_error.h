#pragma once

#include <expected>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace quendrix {

enum class CoreErrorKind { Config, Login, Http, WebSocket, Json, Io, LiveAccountGuard, NotSent };

// The one error value of the core, the configuration, the credential store and
// the adapters. Callers show it only through display().
class CoreError {
 public:
  static CoreError config(std::string text);
  static CoreError login(std::string text);
  static CoreError http(std::string text);
  static CoreError websocket(std::string text);
  static CoreError json(std::string reader_message);
  static CoreError io(std::string message);
  static CoreError live_account_guard(std::string account, std::optional<bool> paper_money);
  // A request the adapter did not send; the text says why and is shown as it is.
  static CoreError not_sent(std::string why);

  CoreErrorKind kind() const { return kind_; }
  // The payload text (for LiveAccountGuard: the account).
  const std::string& text() const { return text_; }
  std::optional<bool> paper_money() const { return paper_money_; }

  std::string display() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  CoreError(CoreErrorKind kind, std::string text, std::optional<bool> paper_money = std::nullopt)
      : kind_(kind), text_(std::move(text)), paper_money_(paper_money) {}

  CoreErrorKind kind_;
  std::string text_;
  std::optional<bool> paper_money_;
};

template <class T>
using Result = std::expected<T, CoreError>;

// Debug form of an optional flag: None, Some(false), Some(true).
std::string debug_form(std::optional<bool> flag);

}  // namespace quendrix

template <>
struct fmt::formatter<quendrix::CoreError> : fmt::formatter<std::string> {
  auto format(const quendrix::CoreError& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(error.display(), ctx);
  }
};

#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "broker/account_refusals.h"
#include "core_error.h"
#include "state/app_state.h"
#include "state/state_event.h"

namespace quendrix::dxtrade {

// The account that orders, cancels and closes go to: the one the pushes make
// current, followed by the rules the terminal's store applies them by, so
// that it is the account the header shows. The push reader feeds it the
// events it sends; the broker asks it before every request. Any thread.
class TradingAccount {
 public:
  // As the connect's final state shows it.
  TradingAccount(const AppState& state, bool allow_live);

  // Follows an account list or switch about to be sent (other events change
  // nothing). The refusal when a live account becomes current while live
  // trading is off: the session must end with it.
  std::optional<CoreError> follow(const StateEvent& event);

  // The platform took a switch: nothing is traded until the pushes make
  // `account_id` current.
  void switch_accepted(std::string account_id);

  // The account to trade on, or why nothing may be sent.
  Result<std::string> current() const;
  // The account for a request that names `shown`, the account the terminal
  // shows: current() when it is that one, else why nothing may be sent.
  Result<std::string> current_for(std::string_view shown) const;

 private:
  Result<std::string> current_locked() const;

  mutable std::mutex mutex_;
  // Only its accounts and current account are ever filled.
  AppState accounts_;
  std::optional<std::string> switching_to_;
  // The account of the last switch the platform took from us, still known
  // once shown: a request naming the account left is then "switching".
  std::optional<std::string> asked_for_;
  const bool allow_live_;
};

// Only a paper account passes; an account that does not say so counts as live.
std::optional<CoreError> live_account_refusal(const AccountInfo& account);

}  // namespace quendrix::dxtrade

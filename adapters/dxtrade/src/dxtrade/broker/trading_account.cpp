/*
 * Keeps a private copy of the platform's account list and current account. The copy is applied by
 * the store's own rules, so it agrees with the terminal. follow feeds it pushed list and switch
 * events, and switch_accepted marks a switch the platform took. current and current_for answer
 * under the same mutex with the account id, or with the refusal that stops the request.
 */
#include "dxtrade/broker/trading_account.h"

#include <utility>
#include <variant>
#include <vector>

#include "broker/account_refusals.h"
#include "expected/try.h"

namespace quendrix::dxtrade {
namespace {

// What the current account depends on: the id and the paper flag.
AccountInfo id_and_flag(const AccountInfo& account) {
  return AccountInfo{.id = account.id, .paperMoney = account.paperMoney};
}

StateEvent::Accounts accounts_list(const StateEvent::Accounts& event) {
  StateEvent::Accounts light;
  light.accounts.reserve(event.accounts.size());
  for (const AccountInfo& account : event.accounts) light.accounts.push_back(id_and_flag(account));
  if (event.current) light.current = id_and_flag(*event.current);
  return light;
}

// The store's own rules, its diagnostic lines left unwritten: they are the
// terminal's to write.
void apply_quietly(AppState& state, StateEvent event) {
  std::vector<std::string> unwritten;
  state.apply_traced(std::move(event), unwritten);
}

}  // namespace

std::optional<CoreError> live_account_refusal(const AccountInfo& account) {
  if (account.paperMoney == true) return std::nullopt;
  return CoreError::live_account_guard(account.id, account.paperMoney);
}

TradingAccount::TradingAccount(const AppState& state, bool allow_live)
    : accounts_(AppState::create(state.limits)), allow_live_(allow_live) {
  apply_quietly(accounts_,
                accounts_list(StateEvent::Accounts{state.accounts, state.current_account}));
}

std::optional<CoreError> TradingAccount::follow(const StateEvent& event) {
  const auto* list = std::get_if<StateEvent::Accounts>(&event.payload);
  const auto* switched = std::get_if<StateEvent::AccountSwitched>(&event.payload);
  if (list == nullptr && switched == nullptr) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (list != nullptr) {
    apply_quietly(accounts_, accounts_list(*list));
  } else {
    apply_quietly(accounts_, *switched);
  }
  const std::optional<AccountInfo>& now = accounts_.current_account;
  // A pending switch ends only once the pushes make the wanted account current; any other current
  // account keeps requests refused.
  if (switching_to_ && now && now->id == *switching_to_) switching_to_.reset();
  // With live trading allowed, or with no current account, an event never ends the session.
  if (allow_live_ || !now) return std::nullopt;
  return live_account_refusal(*now);
}

void TradingAccount::switch_accepted(std::string account_id) {
  std::lock_guard lock(mutex_);
  asked_for_ = account_id;
  // When the copy already shows that account current, there is nothing to wait for.
  if (accounts_.current_account_id() == account_id) {
    switching_to_.reset();
  } else {
    switching_to_ = std::move(account_id);
  }
}

Result<std::string> TradingAccount::current() const {
  std::lock_guard lock(mutex_);
  return current_locked();
}

Result<std::string> TradingAccount::current_locked() const {
  // A pending switch is checked before everything else, so during it even a paper account is
  // refused.
  if (switching_to_) {
    return std::unexpected(switching_refusal(*switching_to_));
  }
  const std::optional<AccountInfo>& now = accounts_.current_account;
  if (!now) {
    return std::unexpected(
        CoreError::not_sent("No account is current on the platform — nothing sent"));
  }
  if (!allow_live_) {
    if (auto refusal = live_account_refusal(*now)) return std::unexpected(std::move(*refusal));
  }
  return now->id;
}

Result<std::string> TradingAccount::current_for(std::string_view shown) const {
  std::lock_guard lock(mutex_);
  std::string account = QUENDRIX_TRY(current_locked());
  if (account == shown) return account;
  // Say a switch to "B" was taken, the platform is on "B" and the terminal still shows "A". The
  // request is refused as switching, not as a moved account, since the change came from a switch
  // this side asked for.
  if (asked_for_ == account) return std::unexpected(switching_refusal(account));
  return std::unexpected(moved_account_refusal(account));
}

}  // namespace quendrix::dxtrade

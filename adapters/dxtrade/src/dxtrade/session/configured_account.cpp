/*
 * Checks the configured account against the platform's account state at three points: before the
 * switch (is it listed), when the platform refuses the switch, and after the switch (is it
 * current). Each failure becomes a Config error that names the configured id.
 */
#include "dxtrade/session/configured_account.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace quendrix::dxtrade {
namespace {

// Enough ids to spot a typo by; a platform may list thousands.
constexpr std::size_t kAccountsNamed = 10;

// Names at most ten ids in list order, then counts the rest: 13 accounts give the first ten ids
// followed by " and 3 more".
std::string listed_ids(const AppState& state) {
  if (state.accounts.empty()) return "none listed";
  std::string ids;
  const std::size_t named = std::min(state.accounts.size(), kAccountsNamed);
  for (std::size_t i = 0; i < named; ++i) ids += (i == 0 ? "" : ", ") + state.accounts[i].id;
  if (state.accounts.size() > named) {
    ids += fmt::format(" and {} more", state.accounts.size() - named);
  }
  return ids;
}

}  // namespace

Result<void> configured_account_listed(const AppState& state, std::string_view configured) {
  // A list cut at its bound cannot tell; the switch's own snapshot will.
  if (state.limits_reached.accounts) return {};
  const bool listed = std::ranges::any_of(
      state.accounts, [&](const AccountInfo& account) { return account.id == configured; });
  if (listed) return {};
  return std::unexpected(CoreError::config(fmt::format(
      "account.id {} is not among the platform's accounts ({})", configured, listed_ids(state))));
}

CoreError configured_account_refused(std::string_view configured, const CoreError& refusal) {
  // The refusal's own text is kept as the reason, so the platform's answer stays visible.
  return CoreError::config(
      fmt::format("account.id {} was refused by the platform: {}", configured, refusal.text()));
}

Result<void> configured_account_current(const AppState& state, std::string_view configured) {
  const auto current = state.current_account_id();
  // current_account_id returns an optional; an empty one never equals the id, so having no current
  // account fails and is shown as "no account".
  if (current == configured) return {};
  return std::unexpected(CoreError::config(
      fmt::format("account.id {}: after the switch the platform shows {} as current", configured,
                  current.value_or("no account"))));
}

}  // namespace quendrix::dxtrade

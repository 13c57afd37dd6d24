#pragma once

#include <cstddef>

namespace quendrix {

// How much of what a platform pushes one store holds. A platform may push
// any number of instruments, accounts, other accounts' metrics and orders
// and positions to hold back; past these bounds the newcomers are dropped
// (quotes are bounded by QuoteBook).
struct StateLimits {
  // Distinct symbol values in `instruments`; instruments that held
  // positions name by id are taken beyond it.
  std::size_t instruments = 200'000;
  // Accounts besides the current one in `metrics_cache`; the current
  // account's metrics are always cached.
  std::size_t other_account_metrics = 1'000;
  // Entries of `accounts`, the first ones of each list; the current account
  // is kept beyond it.
  std::size_t accounts = 10'000;
  // Orders, and apart from them positions, held back while no account is
  // current: the accounts they are held for, and the rows of each kind over
  // all of them. The current account's own rows are never held back, so
  // never bounded.
  std::size_t held_back_accounts = 1'000;
  std::size_t held_back_rows = 100'000;

  friend bool operator==(const StateLimits&, const StateLimits&) = default;
};

// The kinds whose bound has dropped something in this store, so that each
// says so once.
struct LimitsReached {
  bool instruments = false;
  bool other_account_metrics = false;
  bool accounts = false;
  bool held_back_orders = false;
  bool held_back_positions = false;

  friend bool operator==(const LimitsReached&, const LimitsReached&) = default;
};

}  // namespace quendrix

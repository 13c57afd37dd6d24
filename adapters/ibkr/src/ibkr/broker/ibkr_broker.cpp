/*
 * Implements the broker's shared state: the TWS client handle, guarded by one lock, which
 * disconnect drops, and the selected account with two counters guarded by another. One counter
 * counts switches asked for and the other counts switches the polling thread reports as sent.
 * set_account raises the first and wakes await_switch, and switch_sent raises the second.
 * told_account and account_for refuse while the two differ, so nothing is filed under an account
 * the terminal has not yet been moved to.
 */
#include "ibkr/broker/ibkr_broker.h"

#include <algorithm>
#include <utility>

#include "broker/account_refusals.h"
#include "diagnostics.h"

namespace quendrix::ibkr {

IbkrBroker::IbkrBroker(tws::ClientHandle client, std::string selected_account,
                       ShutdownFlag shutdown, Timings timings, std::int32_t client_id)
    : client_(std::move(client)),
      selected_account_(std::move(selected_account)),
      shutdown_(std::move(shutdown)),
      timings_(timings),
      client_id_(client_id) {}

Result<tws::ClientHandle> IbkrBroker::client() const {
  std::lock_guard lock(client_mutex_);
  // Once disconnect has reset the handle, every later request fails here instead of reaching TWS.
  if (!client_) return std::unexpected(CoreError::config("IBKR client disconnected"));
  return client_;
}

std::string IbkrBroker::selected_account() const {
  std::lock_guard lock(account_mutex_);
  return selected_account_;
}

IbkrBroker::AccountChoice IbkrBroker::account_choice() const {
  std::lock_guard lock(account_mutex_);
  return AccountChoice{selected_account_, switches_};
}

void IbkrBroker::switch_sent(std::uint64_t switches) {
  std::lock_guard lock(account_mutex_);
  // Taking the max keeps the count from going back if reports come out of order: a late 2 after 3
  // leaves 3.
  switches_sent_ = std::max(switches_sent_, switches);
}

Result<std::string> IbkrBroker::told_account() const {
  std::lock_guard lock(account_mutex_);
  // After two set_account calls switches_ is 2, so every read is refused until switch_sent(2) has
  // been called.
  if (switches_sent_ != switches_) return std::unexpected(switching_refusal(selected_account_));
  return selected_account_;
}

Result<std::string> IbkrBroker::account_for(std::string_view shown) const {
  std::lock_guard lock(account_mutex_);
  // The caller's shown account must also match, so a request built from a header still showing the
  // old account is refused even after the switch was sent.
  if (switches_sent_ != switches_ || shown != selected_account_) {
    return std::unexpected(switching_refusal(selected_account_));
  }
  return selected_account_;
}

IbkrBroker::AccountChoice IbkrBroker::await_switch(
    std::uint64_t seen, std::chrono::steady_clock::time_point until) const {
  std::unique_lock lock(account_mutex_);
  // The predicate is rechecked on spurious wakes; a timeout returns the same choice, so the caller
  // compares its switches with `seen`.
  account_switched_.wait_until(
      lock, until, [&] { return switches_ != seen || shutdown_->load(std::memory_order_relaxed); });
  return AccountChoice{selected_account_, switches_};
}

// The threads follow the switch: the state moves to the account, which is
// read afresh, and the P&L subscription moves with it.
Result<void> IbkrBroker::set_account(std::string_view account_id) {
  std::string replacement(account_id);
  {
    std::lock_guard lock(account_mutex_);
    // The swap leaves the old id in `replacement`, which is freed after the lock is released.
    selected_account_.swap(replacement);
    ++switches_;
  }
  // Notified after the lock is released, so woken waiters can take it at once.
  account_switched_.notify_all();
  return {};
}

Result<void> IbkrBroker::subscribe_quotes(const std::vector<std::string>&) { return {}; }

Result<void> IbkrBroker::request_order_history(std::int64_t, std::int64_t) { return {}; }

std::string IbkrBroker::name() const { return "ibkr"; }

void IbkrBroker::disconnect() {
  diagnostic("[ibkr] disconnect: setting shutdown flag");
  {
    // Under the lock a waiter checks the flag with, so none misses the wake.
    std::lock_guard lock(account_mutex_);
    shutdown_->store(true, std::memory_order_relaxed);
  }
  account_switched_.notify_all();
  std::lock_guard lock(client_mutex_);
  if (client_) {
    // The last handle going shuts the session down, which ends every stream.
    client_.reset();
    diagnostic("[ibkr] disconnect: client dropped, subscriptions will unblock");
  } else {
    diagnostic("[ibkr] disconnect: client already gone");
  }
}

tws::Contract us_stock_contract(std::string_view symbol) {
  tws::Contract contract;
  contract.symbol = std::string(symbol);
  contract.sec_type = "STK";
  contract.exchange = "SMART";
  contract.currency = "USD";
  return contract;
}

}  // namespace quendrix::ibkr

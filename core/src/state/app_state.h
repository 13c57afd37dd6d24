#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/account.h"
#include "records/instrument.h"
#include "records/order.h"
#include "records/position.h"
#include "records/quote.h"
#include "state/held_back_rows.h"
#include "state/instrument_slots.h"
#include "state/quote_book.h"
#include "state/state_event.h"
#include "state/state_limits.h"

namespace quendrix {

// The one store of a broker connection's trading state. It changes only
// through apply(); it holds no locks and belongs to one thread at a time.
struct AppState {
  std::optional<AccountMetrics> metrics;
  std::vector<AccountInfo> accounts;
  std::vector<Position> positions;
  std::vector<Order> orders;
  // At most one entry per symbol value (entries without a symbol count as one).
  std::vector<Instrument> instruments;
  // Where each symbol value and each id sits in `instruments`.
  InstrumentSlots instrument_slots;
  // Set by the adapters; apply never changes it.
  std::string status = "Disconnected";
  // From a PlatformLink event saying the link is lost until one saying it is back.
  bool platform_link_lost = false;
  std::vector<std::string> short_locate_destinations;
  std::optional<AccountInfo> current_account;
  QuoteBook quotes;
  std::unordered_map<std::string, AccountMetrics> metrics_cache;
  // Held back per account while no account is current, within `limits`;
  // every Accounts event empties them.
  HeldBackRows<Position> buffered_positions;
  HeldBackRows<Order> buffered_orders;
  StateLimits limits;
  LimitsReached limits_reached;

  // The new, empty store.
  static AppState create(StateLimits limits = {}) {
    AppState state;
    state.limits = limits;
    return state;
  }

  // Applies one event; writes the "[state]" diagnostic lines when the debug
  // switch is on. Never fails.
  void apply(StateEvent event);

  // Applies one event and appends its diagnostic lines to `lines`, whatever
  // the debug switch says.
  void apply_traced(StateEvent event, std::vector<std::string>& lines);

  // For a reader that gathers an account's held-back orders from several
  // messages instead of replacing them: `add(list, max_rows)` adds to the
  // list held back for `account`, leaving it no longer than max_rows, and
  // answers whether it took every order. Bounded and told as apply() does;
  // nothing is called when the bound on accounts leaves `account` out.
  using HeldBackOrdersAdd = std::function<bool(std::vector<Order>&, std::size_t)>;
  void add_held_back_orders(const std::string& account, const HeldBackOrdersAdd& add);

  std::optional<std::string> current_account_id() const;

  // True for the empty id, while no account is current, or for the current
  // account's own id.
  bool account_matches(std::string_view account_id) const;

  friend bool operator==(const AppState&, const AppState&) = default;
};

}  // namespace quendrix

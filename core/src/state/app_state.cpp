/*
 * Applies each state event to the AppState store through Applier, a visitor with one overload per
 * event kind. Account changes drive most of the logic: a new current account clears positions and
 * orders, restores metrics from a per-account cache, and takes up any rows held back while no
 * account was current. Bounds in limits cap the accounts list, the cached metrics of other
 * accounts, the instruments and the held-back rows. The first time each bound is hit, one
 * diagnostic line is written and its limits_reached flag stays set. with_applier gathers lines
 * only when the debug switch is on and writes them after the event is applied.
 */
#include "state/app_state.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "debug_switch.h"
#include "diagnostics.h"
#include "state/debug_value_form.h"

namespace quendrix {
namespace {

// A position whose symbol the instruments can fill in.
bool lacks_symbol(const Position& p) {
  // Both optionals are checked here, so callers may dereference positionKey->instrumentId once
  // this returns true.
  return !p.symbol && p.positionKey && p.positionKey->instrumentId;
}

// Applies events to one store, collecting diagnostic lines only when asked
// (nullptr: none are built, so a switched-off store pays nothing for them).
class Applier {
 public:
  // lines is not owned; nullptr turns every line() call into a no-op.
  Applier(AppState& state, std::vector<std::string>* lines) : state_(state), lines_(lines) {}

  void operator()(StateEvent::Accounts&& event);
  void operator()(StateEvent::AccountSwitched&& event);
  void operator()(StateEvent::AccountMetrics&& event);
  void operator()(StateEvent::Orders&& event);
  void operator()(StateEvent::Positions&& event);
  void operator()(StateEvent::Instruments&& event);
  void operator()(StateEvent::PriceUpdate&& event);
  void operator()(StateEvent::ShortLocateDestinations&& event);
  // Tick events change nothing in the store.
  void operator()(StateEvent::Tick&&) {}
  void operator()(StateEvent::PlatformLink&& event);
  // The terminal ends the session; the store has nothing to change.
  void operator()(StateEvent::SessionRefused&&) {}

  // Public so that AppState::add_held_back_orders can reach it through with_applier.
  void add_held_back_orders(const std::string& account, const AppState::HeldBackOrdersAdd& add);

 private:
  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) {
    // The arguments are still evaluated when lines_ is null, which is why calls building costly
    // forms are wrapped in tracing().
    if (lines_ != nullptr) lines_->push_back(fmt::format(format, std::forward<Args>(args)...));
  }

  bool tracing() const { return lines_ != nullptr; }

  // Returns a copy of the cached entry, or nullopt when the account has none.
  std::optional<AccountMetrics> cached_metrics(const std::string& account_id) const {
    const auto found = state_.metrics_cache.find(account_id);
    if (found == state_.metrics_cache.end()) return std::nullopt;
    return found->second;
  }

  HeldBackBounds held_back_bounds() const {
    return {.accounts = state_.limits.held_back_accounts, .rows = state_.limits.held_back_rows};
  }
  void note_held_back_dropped(bool& reached, std::string_view kind, std::string_view rows);
  void fill_in_symbols(std::vector<Position>& positions);
  void take_buffers_for(const std::string& account_id);
  void keep_accounts(std::vector<AccountInfo> accounts);
  void cache_metrics(const std::string& account_id, const AccountMetrics& metrics);
  void trim_other_metrics();
  std::size_t other_metrics_held() const;
  std::unordered_set<std::string_view> instrument_ids_positions_need() const;
  // Writes the line the first time `reached` is set in this store.
  template <class... Args>
  void note_limit(bool& reached, fmt::format_string<Args...> format, Args&&... args) {
    // std::exchange returns the old flag, so only the false-to-true change writes the line;
    // nothing in this file resets it.
    if (!std::exchange(reached, true)) line(format, std::forward<Args>(args)...);
  }

  AppState& state_;
  std::vector<std::string>* lines_;
};

void Applier::operator()(StateEvent::Accounts&& event) {
  // Taken before current_account is replaced, so the old id can be compared with the new one.
  const auto old_id = state_.current_account_id();
  std::optional<std::string> new_id;
  if (event.current) new_id = event.current->id;
  if (tracing()) {
    line("[state] ACCOUNTS: old_current={} new_current={} available={}", opt_text_form(old_id),
         opt_text_form(new_id), event.accounts.size());
  }
  // Optionals compare by value: two nullopts, or "A" against "A", count as no change and keep
  // positions and orders.
  if (old_id != new_id) {
    // The new account's cached metrics, or nothing when it has none cached or when no account is
    // current.
    state_.metrics = new_id ? cached_metrics(*new_id) : std::nullopt;
    state_.positions.clear();
    state_.orders.clear();
    line("[state] Account changed \u2014 metrics_cached={}", flag_form(state_.metrics.has_value()));
  }
  // Set before keep_accounts and trim_other_metrics, since both consult current_account: one keeps
  // its entry in the list, the other spares its cached metrics.
  state_.current_account = std::move(event.current);
  keep_accounts(std::move(event.accounts));
  trim_other_metrics();
  // The new current account's held-back rows are taken out before the lines below drop everyone
  // else's.
  if (state_.current_account) take_buffers_for(state_.current_account->id);
  // Held-back data of every other account is dropped.
  state_.buffered_positions.clear();
  state_.buffered_orders.clear();
}

// The first entries up to the bound, and the current account's wherever it stands.
void Applier::keep_accounts(std::vector<AccountInfo> accounts) {
  // kept starts at the bound and grows by one when the current account has to be rescued from the
  // dropped tail.
  std::size_t kept = state_.limits.accounts;
  if (accounts.size() > kept) {
    // Example: bound 2, list [A, B, C, D], current D; D is swapped with C giving [A, B, D, C],
    // kept becomes 3 and the resize leaves [A, B, D].
    const auto first_dropped = accounts.begin() + static_cast<std::ptrdiff_t>(kept);
    if (state_.current_account) {
      const auto current =
          std::find_if(accounts.begin(), accounts.end(),
                       [&](const AccountInfo& a) { return a.id == state_.current_account->id; });
      // A current account already inside the first kept entries needs no swap.
      if (current != accounts.end() && current >= first_dropped) {
        std::iter_swap(first_dropped, current);
        ++kept;
      }
    }
    note_limit(state_.limits_reached.accounts,
               "[state] ACCOUNTS: {} accounts listed, the first {} kept", accounts.size(),
               state_.limits.accounts);
    accounts.resize(kept);
  }
  state_.accounts = std::move(accounts);
}

void Applier::take_buffers_for(const std::string& account_id) {
  // take removes the list from the buffer; symbols are filled in now because held-back positions
  // skip that step when buffered.
  if (auto held = state_.buffered_positions.take(account_id)) {
    fill_in_symbols(*held);
    if (tracing()) {
      line("[state] Applying {} buffered positions for account {}", held->size(),
           plain_text_form(account_id));
    }
    state_.positions = std::move(*held);
  }
  if (auto held = state_.buffered_orders.take(account_id)) {
    if (tracing()) {
      line("[state] Applying {} buffered orders for account {}", held->size(),
           plain_text_form(account_id));
    }
    state_.orders = std::move(*held);
  }
}

void Applier::operator()(StateEvent::AccountSwitched&& event) {
  const std::string& wanted = event.account_id;
  if (tracing()) {
    line("[state] ACCOUNT_SWITCHED: old={} new={}", opt_text_form(state_.current_account_id()),
         plain_text_form(wanted));
  }
  const AccountInfo* found = nullptr;
  // Only accounts in the kept list can be switched to; an unknown id leaves the whole store
  // unchanged.
  for (const auto& account : state_.accounts) {
    if (account.id == wanted) {
      found = &account;
      break;
    }
  }
  if (found == nullptr) {
    if (tracing()) {
      line("[state] ACCOUNT_SWITCHED: account {} not found in accounts list",
           plain_text_form(wanted));
    }
    return;
  }
  // Computed before current_account is overwritten, since that overwrite would make the comparison
  // always true.
  const bool same = state_.current_account && state_.current_account->id == wanted;
  state_.current_account = *found;
  // Metrics are replaced even when switching to the same account, by the cached entry or by
  // nothing.
  state_.metrics = cached_metrics(wanted);
  // The old current account's entry now counts against the bound while the new one's no longer
  // does, so the cache may be one over.
  trim_other_metrics();
  if (!same) {
    state_.positions.clear();
    state_.orders.clear();
  }
  if (tracing()) {
    line("[state] Switched to account {}, same={}, metrics_cached={}", plain_text_form(wanted),
         flag_form(same), flag_form(state_.metrics.has_value()));
  }
}

void Applier::operator()(StateEvent::AccountMetrics&& event) {
  // While no account is current, no account's figures are shown.
  const bool matches = state_.current_account && state_.account_matches(event.account_id);
  if (tracing()) {
    line("[state] ACCOUNT_METRICS accountId={} current={} matches={}",
         quoted_text_form(event.account_id), opt_text_form(state_.current_account_id()),
         flag_form(matches));
  }
  // Cached even when the figures are not shown; an empty id is never cached.
  if (!event.account_id.empty()) cache_metrics(event.account_id, event.metrics);
  if (!matches) return;
  const auto& m = event.metrics;
  if (tracing()) {
    line("[state] Metrics values: equity={} bp={} openPl={} dayRpl={}", opt_number_form(m.equity),
         opt_number_form(m.stockBuyingPower), opt_number_form(m.openPl),
         opt_number_form(m.dayClosedPl));
  }
  // Moved only after cache_metrics has taken its copy.
  state_.metrics = std::move(event.metrics);
}

// Kept up to date for every account cached; a new one is taken while there
// is room, or always when it is the current account's.
void Applier::cache_metrics(const std::string& account_id, const AccountMetrics& metrics) {
  auto& cache = state_.metrics_cache;
  // An account already cached is always updated, whatever the bound.
  if (const auto found = cache.find(account_id); found != cache.end()) {
    found->second = metrics;
    return;
  }
  const bool current = state_.current_account && state_.current_account->id == account_id;
  // The current account's entry never counts against the bound on other accounts.
  if (!current && other_metrics_held() >= state_.limits.other_account_metrics) {
    note_limit(state_.limits_reached.other_account_metrics,
               "[state] ACCOUNT_METRICS: metrics of {} other accounts held, those of further "
               "accounts dropped",
               state_.limits.other_account_metrics);
    return;
  }
  cache.emplace(account_id, metrics);
  trim_other_metrics();
}

// Example: cache {A, B, C} with B current gives 2; with no account current it gives 3.
std::size_t Applier::other_metrics_held() const {
  const auto& cache = state_.metrics_cache;
  const bool current_held = state_.current_account && cache.contains(state_.current_account->id);
  return cache.size() - (current_held ? 1 : 0);
}

// A new current account can leave one account too many behind it.
void Applier::trim_other_metrics() {
  auto& cache = state_.metrics_cache;
  // Entries are erased in the unordered_map's iteration order, so which other accounts lose their
  // metrics is unspecified; erase returns the next iterator and the count is rechecked at each
  // step.
  for (auto at = cache.begin();
       at != cache.end() && other_metrics_held() > state_.limits.other_account_metrics;) {
    const bool current = state_.current_account && state_.current_account->id == at->first;
    at = current ? std::next(at) : cache.erase(at);
  }
}

void Applier::operator()(StateEvent::Orders&& event) {
  // With no account current, an empty id skips the buffer and falls to the branch below, where
  // account_matches accepts it and the orders replace state_.orders directly.
  if (!state_.current_account && !event.account_id.empty()) {
    if (!state_.buffered_orders.put(event.account_id, std::move(event.orders),
                                    held_back_bounds())) {
      note_held_back_dropped(state_.limits_reached.held_back_orders, "ORDERS", "orders");
    }
  } else if (state_.account_matches(event.account_id)) {
    state_.orders = std::move(event.orders);
  }
}

void Applier::operator()(StateEvent::Positions&& event) {
  // Same routing as orders; only positions applied directly get their symbols filled in here,
  // held-back ones get them in take_buffers_for.
  if (!state_.current_account && !event.account_id.empty()) {
    if (!state_.buffered_positions.put(event.account_id, std::move(event.positions),
                                       held_back_bounds())) {
      note_held_back_dropped(state_.limits_reached.held_back_positions, "POSITIONS", "positions");
    }
  } else if (state_.account_matches(event.account_id)) {
    fill_in_symbols(event.positions);
    state_.positions = std::move(event.positions);
  }
}

void Applier::add_held_back_orders(const std::string& account,
                                   const AppState::HeldBackOrdersAdd& add) {
  // Shares the orders' limits_reached flag with the put path, so the line is written once for
  // both.
  if (!state_.buffered_orders.add_to(account, held_back_bounds(), add)) {
    note_held_back_dropped(state_.limits_reached.held_back_orders, "ORDERS", "orders");
  }
}

// kind names the event in the line and rows the kind of row; reached selects which flag records
// the first drop.
void Applier::note_held_back_dropped(bool& reached, std::string_view kind, std::string_view rows) {
  note_limit(reached,
             "[state] {}: {} held back for at most {} accounts, {} in all, while no account is "
             "current; further ones dropped",
             kind, rows, state_.limits.held_back_accounts, state_.limits.held_back_rows);
}

// Costs by the positions, not by the instruments held.
void Applier::fill_in_symbols(std::vector<Position>& positions) {
  // One lookup per position lacking a symbol; a position whose instrument is not found keeps no
  // symbol.
  for (auto& position : positions) {
    if (!lacks_symbol(position)) continue;
    const Instrument* found = state_.instrument_slots.first_with_id(
        state_.instruments, *position.positionKey->instrumentId);
    if (found != nullptr) position.symbol = found->symbol;
  }
}

void Applier::operator()(StateEvent::Instruments&& event) {
  // Looked up only once the bound is reached.
  std::optional<std::unordered_set<std::string_view>> needed;
  // Below the bound any instrument may be appended; at the bound, only one some symbol-less
  // position still needs. needed is computed once per event and reused.
  const auto may_append = [&](const Instrument& instrument) {
    if (state_.instruments.size() < state_.limits.instruments) return true;
    if (!needed) needed = instrument_ids_positions_need();
    return instrument.id && needed->contains(*instrument.id);
  };
  for (auto& instrument : event.instruments) {
    if (tracing()) {
      line("[state] INSTRUMENT sym={} additionalFields={}", opt_text_form(instrument.symbol),
           opt_text_map_form(instrument.additionalFields));
    }
    // The views in needed point into stored positions' ids; they stay valid because this handler
    // never changes positions or held-back rows.
    const bool room = may_append(instrument);
    if (!state_.instrument_slots.put(state_.instruments, std::move(instrument), room)) {
      note_limit(state_.limits_reached.instruments,
                 "[state] INSTRUMENTS: {} symbols held, instruments of further symbols dropped",
                 state_.limits.instruments);
    }
  }
}

// The ids by which held positions without a symbol name their instrument.
std::unordered_set<std::string_view> Applier::instrument_ids_positions_need() const {
  std::unordered_set<std::string_view> ids;
  const auto add = [&](const std::vector<Position>& positions) {
    for (const auto& p : positions) {
      if (lacks_symbol(p)) ids.insert(*p.positionKey->instrumentId);
    }
  };
  add(state_.positions);
  // Held-back positions count too, so instruments for an account not yet current survive the
  // bound.
  for (const auto& [account, positions] : state_.buffered_positions.lists()) add(positions);
  return ids;
}

void Applier::operator()(StateEvent::PriceUpdate&& event) {
  Quote& update = event.quote;
  if (tracing()) {
    line("[state] PRICE_UPDATE symbol={} bid={} ask={} last={}", plain_text_form(update.symbol),
         opt_number_form(update.bid), opt_number_form(update.ask), opt_number_form(update.last));
  }
  state_.quotes.update(std::move(update));
}

void Applier::operator()(StateEvent::ShortLocateDestinations&& event) {
  if (tracing()) line("[state] SHORT_LOCATE_DESTINATIONS: {}", text_list_form(event.codes));
  // The list is replaced whole, not merged.
  state_.short_locate_destinations = std::move(event.codes);
}

void Applier::operator()(StateEvent::PlatformLink&& event) {
  if (tracing()) {
    line("[state] PLATFORM_LINK up={} data_lost={} notice={}", flag_form(event.up),
         flag_form(event.data_lost), quoted_text_form(event.notice));
  }
  // Only up changes the store; data_lost and notice are only written to the line.
  state_.platform_link_lost = !event.up;
}

}  // namespace

namespace {

// Runs `change` with an applier that writes its lines when the debug switch is on.
template <class Change>
void with_applier(AppState& state, Change&& change) {
  // With the switch off, the applier gets no vector, so no diagnostic string is ever built.
  if (!debug_enabled()) {
    std::forward<Change>(change)(Applier(state, nullptr));
    return;
  }
  std::vector<std::string> lines;
  std::forward<Change>(change)(Applier(state, &lines));
  // Lines are written only after the whole change has been applied, in the order they were made.
  for (const auto& text : lines) write_diagnostic_line(text);
}

}  // namespace

void AppState::apply(StateEvent event) {
  // std::visit picks the Applier overload for the payload's alternative; the payload is moved, so
  // handlers may take its contents.
  with_applier(
      *this, [&](Applier&& applier) { std::visit(std::move(applier), std::move(event.payload)); });
}

void AppState::add_held_back_orders(const std::string& account, const HeldBackOrdersAdd& add) {
  with_applier(*this, [&](Applier&& applier) { applier.add_held_back_orders(account, add); });
}

void AppState::apply_traced(StateEvent event, std::vector<std::string>& lines) {
  // Always collects lines into the caller's vector and writes none of them itself, whatever the
  // switch says.
  std::visit(Applier(*this, &lines), std::move(event.payload));
}

std::optional<std::string> AppState::current_account_id() const {
  if (!current_account) return std::nullopt;
  return current_account->id;
}

bool AppState::account_matches(std::string_view account_id) const {
  // Example: current "A" matches "" and "A" but not "B"; with no current account every id matches.
  return account_id.empty() || !current_account || current_account->id == account_id;
}

}  // namespace quendrix

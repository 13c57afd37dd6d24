#include "ibkr/connect_ibkr.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "diagnostics.h"
#include "expected/try.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/connect_failure_hint.h"
#include "ibkr/reads/account_info.h"
#include "ibkr/reads/account_reads.h"
#include "ibkr/reads/account_summary.h"
#include "ibkr/stream/streams.h"
#include "text/utf8.h"
#include "tws/connect_options.h"

namespace quendrix::ibkr {
namespace {

constexpr std::string_view kDefaultGatewayAddress = "127.0.0.1:4002";
constexpr std::int32_t kDefaultClientId = 2001;

std::atomic<std::uint32_t> client_id_offset{0};

std::int32_t next_client_id(std::int32_t base) {
  const std::uint32_t offset = client_id_offset.fetch_add(1);
  // Wraps like 32-bit arithmetic; the conversion back is modular.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + offset);
}

// TWS lists accounts as "DU1,U2,": the empty entry after a trailing comma is
// no account.
std::vector<std::string> without_empty(std::vector<std::string> accounts) {
  std::erase_if(accounts, [](const std::string& account) { return account.empty(); });
  return accounts;
}

// Shown of a hostile list: the first few ids, each cut short.
constexpr std::size_t kListedAccountsShown = 10;
constexpr std::size_t kAccountIdCharsShown = 40;

std::string managed_accounts_text(const std::vector<std::string>& accounts) {
  std::string text;
  for (std::size_t i = 0; i < accounts.size() && i < kListedAccountsShown; ++i) {
    if (i > 0) text += ", ";
    text += text::utf8_first_chars(accounts[i], kAccountIdCharsShown);
  }
  if (accounts.size() > kListedAccountsShown) {
    text += fmt::format(", \u2026 ({} in all)", accounts.size());
  }
  return text;
}

// The configured account when TWS manages it, else the first one TWS lists.
// A configured account TWS does not manage is no reason to trade on another.
Result<std::string> choose_account(const std::vector<std::string>& accounts,
                                   const std::optional<std::string>& configured) {
  if (!configured) return accounts.front();
  if (std::find(accounts.begin(), accounts.end(), *configured) != accounts.end()) {
    return *configured;
  }
  return std::unexpected(CoreError::config(fmt::format(
      "Account {} is not managed by TWS (TWS manages {}); check account.id",
      text::utf8_first_chars(*configured, kAccountIdCharsShown), managed_accounts_text(accounts))));
}

AppState initial_state(const std::vector<std::string>& accounts, const std::string& selected) {
  AppState state = AppState::create();
  std::vector<AccountInfo> infos;
  infos.reserve(accounts.size());
  for (const auto& account : accounts) infos.push_back(account_info_from_ibkr(account));
  state.apply(StateEvent::Accounts{std::move(infos), account_info_from_ibkr(selected)});
  return state;
}

// "positions incomplete (why)" for a list whose read did not complete.
void note_incomplete(std::vector<std::pair<std::string, std::string>>& cut, std::string_view list,
                     const ReadEnd& end) {
  if (end.outcome == ReadOutcome::Complete) return;
  for (auto& [lists, why] : cut) {
    if (why == end.why) {
      lists = fmt::format("{} and {}", lists, list);
      return;
    }
  }
  cut.emplace_back(std::string(list), end.why);
}

std::string incomplete_text(const AccountLists& lists) {
  std::vector<std::pair<std::string, std::string>> cut;
  note_incomplete(cut, "positions", lists.positions);
  note_incomplete(cut, "orders", lists.orders);
  std::string text;
  for (const auto& [lists, why] : cut) {
    text += fmt::format("{}{} incomplete ({})", text.empty() ? "" : ", ", lists, why);
  }
  return text;
}

// What the connect's reads leave besides the state.
struct InitialReads {
  // The lists that could not be read whole, and why.
  std::string incomplete;
  std::optional<AccountMetrics> summary;
  // The lists' rows that are not stocks, kept once the broker stands.
  std::vector<RowKind> non_stock_positions;
  std::vector<RowKind> non_stock_orders;
};

// Fills the state from the reads.
InitialReads apply_initial_reads(AppState& state, tws::Client& client, const std::string& account,
                                 std::int32_t client_id, const Timings& timings) {
  AccountLists lists = read_account_lists(client, account, timings, client_id);
  std::string incomplete = incomplete_text(lists);
  std::vector<RowKind> non_stock_positions = lists.positions.non_stock;
  std::vector<RowKind> non_stock_orders = lists.orders.non_stock;
  for (auto& event : account_list_events(std::move(lists))) state.apply(std::move(event));
  auto summary = fetch_account_summary(client, account, timings);
  if (summary) state.apply(StateEvent::AccountMetrics{*summary, account});
  return InitialReads{std::move(incomplete), std::move(summary), std::move(non_stock_positions),
                      std::move(non_stock_orders)};
}

ConnectResult connect_session(const Config& config, tws::ClientHandle client,
                              std::int32_t client_id, const ConnectSettings& settings) {
  const Timings& timings = settings.timings;
  // Opened first, so that TWS's word on its link during the reads reaches
  // the stream too; order messages only after the reads, which already
  // answer with every order: a copy of each waiting in the stream would hold
  // a large book twice and send it all again.
  auto orders_from = std::make_shared<std::atomic<bool>>(false);
  auto order_updates = client->order_updates(orders_from);
  if (!order_updates) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to start order update stream: {}", order_updates.error().text())));
  }
  auto listed = client->managed_accounts(timings.accounts_wait);
  if (!listed) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to get managed accounts: {}", listed.error().text())));
  }
  const std::vector<std::string> accounts = without_empty(std::move(*listed));
  if (accounts.empty()) {
    return std::unexpected(CoreError::config("No managed accounts returned by TWS"));
  }
  const std::string selected = QUENDRIX_TRY(choose_account(accounts, config.account.id));
  AppState state = initial_state(accounts, selected);
  if (!config.account.allow_live && state.current_account &&
      state.current_account->paperMoney != true) {
    return std::unexpected(CoreError::live_account_guard(state.current_account->id,
                                                         state.current_account->paperMoney));
  }
  InitialReads reads = apply_initial_reads(state, *client, selected, client_id, timings);
  orders_from->store(true, std::memory_order_release);
  auto pnl_updates = open_pnl(*client, selected);
  if (!pnl_updates) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to start P&L stream: {}", pnl_updates.error().text())));
  }
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  auto broker =
      std::make_shared<IbkrBroker>(std::move(client), selected, shutdown, timings, client_id);
  broker->contract_kinds().note_positions(reads.non_stock_positions);
  broker->contract_kinds().note_orders(reads.non_stock_orders);
  StreamStarter starter =
      make_stream_starter(StreamCapture{std::move(*order_updates), std::move(*pnl_updates), broker,
                                        shutdown, reads.summary, selected});
  return BrokerConnection{std::move(state), std::move(broker), std::move(starter),
                          std::move(reads.incomplete)};
}

tws::ConnectOptions tws_connect_options(const ConnectBounds& bounds) {
  return tws::ConnectOptions{bounds.connect_timeout,       bounds.handshake_timeout,
                             bounds.next_valid_id_timeout, bounds.write_timeout,
                             bounds.quiet_spell,           bounds.answer_wait};
}

}  // namespace

ConnectResult connect_ibkr(const Config& config, const ConnectSettings& settings) {
  const std::string address =
      config.broker.gateway_address.value_or(std::string(kDefaultGatewayAddress));
  const std::int32_t client_id = next_client_id(config.broker.client_id.value_or(kDefaultClientId));
  diagnostic("[ibkr] connecting to {} with client_id={}", address, client_id);
  auto client = tws::connect(address, client_id, tws_connect_options(settings.connect_bounds));
  if (!client) {
    const std::string text = client.error().text();
    return std::unexpected(
        CoreError::config(fmt::format("Failed to connect to TWS/Gateway at {} (client_id={}): {}{}",
                                      address, client_id, text, connect_failure_hint(text))));
  }
  diagnostic("[ibkr] connected successfully (server_version={})", (*client)->server_version());
  return connect_session(config, std::move(*client), client_id, settings);
}

}  // namespace quendrix::ibkr

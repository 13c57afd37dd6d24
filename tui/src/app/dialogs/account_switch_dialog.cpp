#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/app.h"
#include "app/keys/ended_stream_texts.h"
#include "debug_log.h"

namespace quendrix {
namespace {

std::string switching_notice(std::string_view id) { return fmt::format("Switching to {}", id); }

// Live accounts are traded only when the configuration allows it; an account
// that does not say it is paper counts as live.
bool switch_allowed(const AccountInfo& account, bool allow_live) {
  return allow_live || account.paperMoney.value_or(false);
}

// The row of the highlighted account; none when nothing is highlighted or
// the account is no longer listed.
std::optional<std::size_t> highlighted_row(const App& app) {
  const auto& accounts = app.app_state.accounts;
  if (!app.switcher_account) return std::nullopt;
  const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const AccountInfo& a) {
    return a.id == *app.switcher_account;
  });
  if (found == accounts.end()) return std::nullopt;
  return static_cast<std::size_t>(found - accounts.begin());
}

// Up or Down from the highlighted row, wrapping; from none, onto the
// first or the last row.
void move_highlight(App& app, bool down) {
  const auto& accounts = app.app_state.accounts;
  const std::size_t n = accounts.size();
  if (n == 0) return;
  const std::optional<std::size_t> row = highlighted_row(app);
  std::size_t next = down ? 0 : n - 1;
  if (row) next = down ? (*row + 1) % n : (*row + n - 1) % n;
  app.switcher_account = accounts[next].id;
}

KeyOutcome switch_to_selected(App& app) {
  if (!app.switcher_account) return KeyOutcome::Handled;
  const std::optional<std::size_t> row = highlighted_row(app);
  if (!row) {
    app.status_line =
        fmt::format("{} is no longer listed — choose another account", *app.switcher_account);
    return KeyOutcome::Handled;
  }
  const AccountInfo& account = app.app_state.accounts[*row];
  const std::string id = account.id;
  const bool saved_allow_live = app.app_config.account.allow_live;
  const bool allow_live = app.session_allow_live.value_or(saved_allow_live);
  if (!switch_allowed(account, allow_live)) {
    // The adapter's guard holds the connect's setting: it would end the session.
    app.status_line =
        saved_allow_live
            ? fmt::format(
                  "Blocked: {} is a live account — allow_live applies from the next "
                  "connect (d, then c)",
                  id)
            : fmt::format("Blocked: {} is a live account (enable allow_live to trade live)", id);
    return KeyOutcome::Handled;
  }
  if (!app.broker_handle) {
    app.status_line = "Not connected — press c to connect";
    app.mode = Mode::Normal;
    return KeyOutcome::Handled;
  }
  // The stream may have ended while the dialog was open.
  if (app.stream_ended) {
    app.status_line = kNoSwitchStreamEnded;
    app.mode = Mode::Normal;
    return KeyOutcome::Handled;
  }
  if (auto switched = app.broker_handle->set_account(id); switched) {
    app.order_map.clear();
    app.status_line = switching_notice(id);
    app.switching_to = id;
    const auto [from_ms, to_ms] = order_history_window();
    if (auto history = app.broker_handle->request_order_history(from_ms, to_ms); !history) {
      debug_log("request_order_history after switch failed: {}", history.error().display());
    }
  } else {
    app.status_line = fmt::format("Switch error: {}", switched.error());
  }
  app.mode = Mode::Normal;
  return KeyOutcome::BrokerCalled;
}

}  // namespace

void App::end_switch_notice() {
  if (!switching_to || app_state.current_account_id() != switching_to) return;
  if (status_line == switching_notice(*switching_to)) status_line.clear();
  switching_to.reset();
}

KeyOutcome App::account_switch_key(const term::KeyEvent& key) {
  const bool is_char = key.code == term::KeyCode::Char;
  if (key.code == term::KeyCode::Esc || (is_char && key.ch == U'q')) {
    mode = Mode::Normal;
  } else if (key.code == term::KeyCode::Up || (is_char && key.ch == U'k')) {
    move_highlight(*this, false);
  } else if (key.code == term::KeyCode::Down || (is_char && key.ch == U'j')) {
    move_highlight(*this, true);
  } else if (key.code == term::KeyCode::Enter) {
    return switch_to_selected(*this);
  }
  return KeyOutcome::Handled;
}

}  // namespace quendrix

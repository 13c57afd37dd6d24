#include <algorithm>

#include <fmt/format.h>

#include "app/app.h"
#include "app/keys/ended_stream_texts.h"
#include "debug_log.h"

namespace quendrix {
namespace {

// Live accounts are traded only when the configuration allows it; an account
// that does not say it is paper counts as live.
bool switch_allowed(const AccountInfo& account, bool allow_live) {
  return allow_live || account.paperMoney.value_or(false);
}

KeyOutcome switch_to_selected(App& app) {
  const auto& accounts = app.app_state.accounts;
  if (app.switcher_index >= accounts.size()) return KeyOutcome::Handled;
  const std::string id = accounts[app.switcher_index].id;
  if (!switch_allowed(accounts[app.switcher_index], app.app_config.account.allow_live)) {
    app.status_line =
        fmt::format("Blocked: {} is a live account (enable allow_live to trade live)", id);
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
    app.status_line = fmt::format("Switching to {}", id);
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

KeyOutcome App::account_switch_key(const term::KeyEvent& key) {
  const std::size_t n = app_state.accounts.size();
  const bool is_char = key.code == term::KeyCode::Char;
  if (key.code == term::KeyCode::Esc || (is_char && key.ch == U'q')) {
    mode = Mode::Normal;
  } else if (key.code == term::KeyCode::Up || (is_char && key.ch == U'k')) {
    // An index past a shrunken list steps onto its last row.
    if (n > 0) switcher_index = switcher_index == 0 ? n - 1 : std::min(switcher_index, n) - 1;
  } else if (key.code == term::KeyCode::Down || (is_char && key.ch == U'j')) {
    if (n > 0) switcher_index = (switcher_index + 1) % n;
  } else if (key.code == term::KeyCode::Enter) {
    return switch_to_selected(*this);
  }
  return KeyOutcome::Handled;
}

}  // namespace quendrix

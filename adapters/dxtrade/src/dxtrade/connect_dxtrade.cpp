#include "dxtrade/connect_dxtrade.h"

#include <memory>
#include <thread>

#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/push/push_snapshot.h"
#include "dxtrade/push/push_stream.h"
#include "dxtrade/rest/rest_debug.h"
#include "dxtrade/session/account_switch.h"
#include "dxtrade/session/agent_settings.h"
#include "dxtrade/session/login.h"
#include "expected/try.h"

namespace quendrix::dxtrade {
namespace {

std::string without_trailing_slashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// Only a current paper account passes; no current account is "unknown".
Result<void> guard_live_account(const AppState& state) {
  if (!state.current_account)
    return std::unexpected(CoreError::live_account_guard("unknown", std::nullopt));
  if (state.current_account->paperMoney == true) return {};
  return std::unexpected(
      CoreError::live_account_guard(state.current_account->id, state.current_account->paperMoney));
}

// Makes `target` the platform's account. A refused switch counts as done:
// the guard then reads what the platform really shows.
Result<void> select_account(http::Agent& agent, std::string_view base, std::string_view token,
                            const std::string& target, CookieJar& jar, PushSnapshot& push,
                            const ConnectSettings& settings,
                            const PushConnectOptions& push_options) {
  const bool reconnect = push.state.current_account_id() != target;
  QUENDRIX_TRY(switch_account(agent, base, token, target, jar));
  std::this_thread::sleep_for(settings.switch_pause);
  if (!reconnect) return {};
  push.connection.socket.close_without_code();
  push = QUENDRIX_TRY(connect_ws(base, cookie_header(jar), push_options));
  return {};
}

}  // namespace

ConnectResult connect_dxtrade(const Config& config, keyring::CredentialStore& credentials,
                              const ConnectSettings& settings) {
  http::Agent agent(session_agent_settings(settings.root_certificates, settings.answer_timeout));
  const std::string base = without_trailing_slashes(config.broker.base_url);
  auto login = QUENDRIX_TRY(load_credentials(credentials, settings.credential_service));

  CookieJar jar;
  auto token = log_in(agent, base, login, jar);
  // Wiped before a failed login returns too.
  login = {};
  if (!token) return std::unexpected(std::move(token.error()));

  PushConnectOptions push_options;
  push_options.socket.root_certificates = settings.root_certificates;
  push_options.timings = settings.snapshot;
  auto push = QUENDRIX_TRY(connect_ws(base, cookie_header(jar), push_options));

  std::optional<std::string> target = config.account.id;
  if (!target) target = push.state.current_account_id();
  if (target)
    QUENDRIX_TRY(select_account(agent, base, *token, *target, jar, push, settings, push_options));
  if (!config.account.allow_live) QUENDRIX_TRY(guard_live_account(push.state));

  std::optional<std::string> account_id = config.account.id;
  if (!account_id) account_id = push.state.current_account_id();
  auto broker = std::make_shared<DxTradeBroker>(
      SessionFields{base, std::move(*token), std::move(push.tracking_id), std::move(agent),
                    std::move(jar), std::move(account_id), rest_debug_enabled()});
  StreamStarter starter = [connection = std::move(push.connection),
                           read_timeout = settings.stream_read_timeout,
                           liveness = settings.stream_liveness]() mutable {
    return start_stream(std::move(connection), read_timeout, liveness);
  };
  return BrokerConnection{std::move(push.state), std::move(broker), std::move(starter)};
}

}  // namespace quendrix::dxtrade

#include "dxtrade/connect_dxtrade.h"

#include <memory>
#include <thread>

#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/broker/trading_account.h"
#include "dxtrade/push/push_snapshot.h"
#include "dxtrade/push/push_stream.h"
#include "dxtrade/rest/rest_debug.h"
#include "dxtrade/session/account_switch.h"
#include "dxtrade/session/agent_settings.h"
#include "dxtrade/session/base_address.h"
#include "dxtrade/session/configured_account.h"
#include "dxtrade/session/login.h"
#include "expected/try.h"

namespace quendrix::dxtrade {
namespace {

std::string without_trailing_slashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

// The Cookie header of the push handshake: the cookies meant for its path at
// the base's own scheme (wss is as secure as https).
std::string push_cookies(const CookieJar& jar, std::string_view base) {
  return jar.header_for(std::string(base) + "/client/connector");
}

// Only a current paper account passes; no current account is "unknown".
Result<void> guard_live_account(const AppState& state) {
  if (!state.current_account)
    return std::unexpected(CoreError::live_account_guard("unknown", std::nullopt));
  if (auto refusal = live_account_refusal(*state.current_account))
    return std::unexpected(std::move(*refusal));
  return {};
}

// Makes `target` the platform's account. A switch the platform refuses
// fails the connect when `target` is the configured account; to the account
// already current it changes nothing.
Result<void> select_account(http::Agent& agent, std::string_view base, std::string_view token,
                            const std::string& target, bool configured, CookieJar& jar,
                            PushSnapshot& push, const ConnectSettings& settings,
                            const PushConnectOptions& push_options) {
  if (configured) QUENDRIX_TRY(configured_account_listed(push.state, target));
  const bool reconnect = push.state.current_account_id() != target;
  const SwitchAnswer answer = QUENDRIX_TRY(switch_account(agent, base, token, target, jar));
  if (answer.refusal && configured && reconnect)
    return std::unexpected(configured_account_refused(target, *answer.refusal));
  std::this_thread::sleep_for(settings.switch_pause);
  if (!reconnect) return {};
  push.connection.socket.close_without_code();
  push = QUENDRIX_TRY(connect_ws(base, push_cookies(jar, base), push_options));
  if (configured) QUENDRIX_TRY(configured_account_current(push.state, target));
  return {};
}

}  // namespace

ConnectResult connect_dxtrade(const Config& config, keyring::CredentialStore& credentials,
                              const ConnectSettings& settings) {
  http::Agent agent(session_agent_settings(settings.root_certificates, settings.answer_timeout));
  const std::string base = without_trailing_slashes(config.broker.base_url);
  QUENDRIX_TRY(check_base_address(base));
  auto login = QUENDRIX_TRY(load_credentials(credentials, settings.credential_service));

  CookieJar jar;
  auto token = log_in(agent, base, login, jar);
  // Wiped before a failed login returns too.
  login = {};
  if (!token) return std::unexpected(std::move(token.error()));

  PushConnectOptions push_options;
  push_options.socket.root_certificates = settings.root_certificates;
  push_options.timings = settings.snapshot;
  auto push = QUENDRIX_TRY(connect_ws(base, push_cookies(jar, base), push_options));

  std::optional<std::string> target = config.account.id;
  if (!target) target = push.state.current_account_id();
  if (target) {
    QUENDRIX_TRY(select_account(agent, base, *token, *target, config.account.id.has_value(), jar,
                                push, settings, push_options));
  }
  if (!config.account.allow_live) QUENDRIX_TRY(guard_live_account(push.state));

  auto account = std::make_shared<TradingAccount>(push.state, config.account.allow_live);
  auto subscribed = std::make_shared<SubscribedSymbols>();
  auto broker = std::make_shared<DxTradeBroker>(
      SessionFields{base, std::move(*token), std::move(push.tracking_id), std::move(agent),
                    std::move(jar), account, rest_debug_enabled(), subscribed});
  // What waits for the terminal is bounded by what its store keeps.
  WaitingLimits waiting{
      .instruments = push.state.limits.instruments,
      .subscribed = subscribed,
      .instrument_cap = std::make_shared<InstrumentCap>(push.state.limits.instruments, push.state)};
  // The reader follows the account from what it sends, and ends the session
  // when a live one becomes current while live trading is off.
  StreamStarter starter = [connection = std::move(push.connection),
                           read_timeout = settings.stream_read_timeout,
                           liveness = settings.stream_liveness, account,
                           waiting = std::move(waiting)]() mutable {
    return start_stream(
        std::move(connection), read_timeout, liveness,
        [account](const StateEvent& event) { return account->follow(event); }, std::move(waiting));
  };
  return BrokerConnection{std::move(push.state), std::move(broker), std::move(starter)};
}

}  // namespace quendrix::dxtrade

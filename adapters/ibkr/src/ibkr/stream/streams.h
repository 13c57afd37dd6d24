#pragma once

#include <memory>
#include <optional>
#include <string>

#include "broker/broker_connection.h"
#include "broker/event_channel.h"
#include "ibkr/broker/ibkr_broker.h"
#include "records/account.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// What a connect hands its stream starter.
struct StreamCapture {
  tws::Stream<tws::OrderUpdate> order_updates;
  tws::Stream<tws::PnlUpdate> pnl_updates;
  std::shared_ptr<IbkrBroker> broker;
  ShutdownFlag shutdown;
  // The connect's account summary, the P&L thread's figures until a later
  // summary gives its own.
  std::optional<AccountMetrics> summary = std::nullopt;
  // The account the P&L subscription is for.
  std::string pnl_account = {};
};

// reqPnL for one account, with the client's next request id.
tws::TwsResult<tws::Stream<tws::PnlUpdate>> open_pnl(tws::Client& client,
                                                     const std::string& account);

// Opens the event channel and starts the position polling thread, which
// starts the order-update and P&L threads.
Result<StreamStart> start_ibkr_streams(StreamCapture capture);

// The one-shot starter of a connection.
StreamStarter make_stream_starter(StreamCapture capture);

// The P&L thread's metrics: its P&L figures over the summary's, as a TWS of
// this server version reports them.
AccountMetrics pnl_metrics(const tws::PnlUpdate& update,
                           const std::optional<AccountMetrics>& summary, int server_version);

// The summary figures the P&L thread shows: each from the newest summary
// that gave it, so a summary that came too late or cut short (none, or
// fewer figures) blanks none shown a moment ago.
void keep_summary_figures(std::optional<AccountMetrics>& kept,
                          const std::optional<AccountMetrics>& fresh);

// Polls the selected account's positions, and follows each account switch
// at once: AccountSwitched, then the new account's positions, open orders
// and summary, so the terminal's state moves to the account orders go to.
void position_polling_thread(EventSender sender, StreamCapture capture) noexcept;
// Sends the P&L of the subscription's account over its summary; when the
// account is switched, the subscription moves to the new account.
void pnl_stream_thread(EventSender sender, tws::Stream<tws::PnlUpdate> pnl_updates,
                       std::shared_ptr<IbkrBroker> broker, std::string account,
                       std::optional<AccountMetrics> summary) noexcept;

}  // namespace quendrix::ibkr

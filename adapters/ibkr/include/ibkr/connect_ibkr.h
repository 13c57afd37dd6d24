#pragma once

#include <chrono>
#include <cstddef>

#include "broker/broker_connection.h"
#include "config/config.h"

// The IBKR adapter as the terminal sees it: one connect call and what it takes.
namespace quendrix::ibkr {

// Every wait of the adapter; tests shorten them.
struct Timings {
  // Longest wait for the whole answer of one read; a read past it ends with
  // what it had, so the terminal never freezes on a silent TWS.
  std::chrono::milliseconds read_bound{5000};
  // Most position rows one read takes; a TWS sending more ends the read
  // early instead of filling memory.
  std::size_t max_rows_per_read = 100'000;
  // Longest wait for the managed-accounts answer at connect.
  std::chrono::milliseconds accounts_wait{5000};
  // Longest wait for TWS to confirm a cancel.
  std::chrono::milliseconds cancel_wait{3000};
  // The position poll sleeps `poll_pauses` times `poll_pause`, checking the
  // shutdown flag before each sleep.
  std::chrono::milliseconds poll_pause{1000};
  int poll_pauses = 10;
  // The order-update loop's sleep when nothing waits.
  std::chrono::milliseconds order_idle_pause{100};
  // Longest the P&L thread waits for TWS before it looks for a switched
  // account to move its subscription to.
  std::chrono::milliseconds switch_check{200};
};

// Bounds of the TWS connect, handed to the TWS client; tests shorten them.
struct ConnectBounds {
  std::chrono::milliseconds connect_timeout{15'000};    // TCP connect
  std::chrono::milliseconds handshake_timeout{15'000};  // version exchange
  std::chrono::milliseconds next_valid_id_timeout{15'000};
  // Longest wait to write one request, the wait for other writers included.
  std::chrono::milliseconds write_timeout{5'000};
  // A session quiet this long asks for TWS's time; when nothing at all comes
  // within the answer wait, the link is dead and the streams end.
  std::chrono::milliseconds quiet_spell{20'000};
  std::chrono::milliseconds answer_wait{15'000};
};

// The bounds of a connect and of the session it opens; tests shorten them.
struct ConnectSettings {
  Timings timings;
  ConnectBounds connect_bounds;
};

// One connect attempt: every call, failed or not, advances the process's
// client-id offset, so the next attempt never reuses a client id.
ConnectResult connect_ibkr(const Config& config, const ConnectSettings& settings = {});

}  // namespace quendrix::ibkr

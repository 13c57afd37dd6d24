#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core_error.h"
#include "dxtrade/connect_dxtrade.h"
#include "dxtrade/push/push_connection.h"
#include "dxtrade/push/push_trace.h"
#include "dxtrade/push/ws_message.h"
#include "state/app_state.h"
#include "ws/ws_connection.h"

namespace quendrix::dxtrade {

struct PushConnectOptions {
  ws::ConnectOptions socket{};
  SnapshotTimings timings{};
  // Bounds of the store the snapshot fills.
  StateLimits limits{};
};

// What the first seconds of the push channel gave.
struct PushSnapshot {
  AppState state;           // status "Connected"
  std::string tracking_id;  // empty when no frame carried one
  PushConnection connection;
};

// Opens the push channel under `base` with the session's cookies and reads
// its initial snapshot. Fails (WebSocket) only when the request cannot be
// built or the connection cannot be opened; a close or a read error during
// the snapshot ends it early with what had arrived.
Result<PushSnapshot> connect_ws(std::string_view base, std::string_view cookie_header,
                                const PushConnectOptions& options = {},
                                const PushTrace& trace = PushTrace::standard());

// Reads the snapshot from an open connection into a new state; returns the
// tracking id kept.
std::string read_snapshot(PushConnection& connection, AppState& state,
                          const SnapshotTimings& timings, const PushTrace& trace);

}  // namespace quendrix::dxtrade

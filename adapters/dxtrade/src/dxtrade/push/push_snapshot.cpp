/*
 * Opens the push channel and fills a fresh AppState from its first frames. SnapshotReader reads
 * until the accounts window ends. Once a frame carrying accounts has been applied, it restarts the
 * deadline with the settle window. A close or read error stops it at once. Each frame is parsed,
 * turned into state events and applied in order, with orders going through SnapshotOrders, which
 * forgets what it holds when an accounts or account-switch event arrives. The tracking id kept is
 * returned and stored in the snapshot.
 */
#include "dxtrade/push/push_snapshot.h"

#include <utility>
#include <variant>

#include "dxtrade/push/push_handshake.h"
#include "dxtrade/push/snapshot_orders.h"
#include "dxtrade/push/ws_message_events.h"

namespace quendrix::dxtrade {
namespace {

using Clock = std::chrono::steady_clock;

bool is_accounts(const WsMessage& message) {
  return std::holds_alternative<WsMessage::Accounts>(message.payload);
}

bool moves_orders(const StateEvent& event) {
  return std::holds_alternative<StateEvent::Accounts>(event.payload) ||
         std::holds_alternative<StateEvent::AccountSwitched>(event.payload);
}

// One snapshot in two phases: until an accounts frame has been applied, then
// a short settling window. Deadlines are checked before each read only.
class SnapshotReader {
 public:
  SnapshotReader(PushConnection& connection, AppState& state, const SnapshotTimings& timings,
                 const PushTrace& trace)
      : connection_(connection), state_(state), timings_(timings), trace_(trace) {}

  std::string run() {
    deadline_ = Clock::now() + timings_.accounts_window;
    // The deadline is checked only between reads, so the last read may run past it by up to the
    // read time-out set in read_snapshot.
    while (Clock::now() <= deadline_ && read_one()) {
    }
    return std::move(tracking_id_);
  }

 private:
  // False when the snapshot ends.
  bool read_one() {
    const ws::Message message = connection_.socket.read();
    switch (classify(message)) {
      case PushRead::Frame:
        apply_frame(message.data);
        return true;
      case PushRead::Silence:
      case PushRead::Ignored:
        return true;
      case PushRead::End:
        break;
    }
    return false;
  }

  void apply_frame(std::string_view text) {
    PushFrame frame = connection_.frames.parse(text, trace_);
    // Before settling, each new id replaces the last one. During settling, an id is taken only if
    // none was seen yet.
    if (frame.tracking_id && (!settling_ || tracking_id_.empty())) {
      tracking_id_ = std::move(*frame.tracking_id);
    }
    bool had_accounts = false;
    for (WsMessage& message : frame.messages) {
      had_accounts = had_accounts || is_accounts(message);
      for (StateEvent& event : ws_message_to_events(std::move(message), trace_)) {
        apply_event(std::move(event));
      }
    }
    // Only the first frame with accounts starts settling; later ones leave the deadline unchanged.
    if (had_accounts && !settling_) {
      settling_ = true;
      deadline_ = Clock::now() + timings_.settle_window;
    }
  }

  void apply_event(StateEvent&& event) {
    if (auto* orders = std::get_if<StateEvent::Orders>(&event.payload)) {
      orders_.apply(state_, std::move(*orders));
      return;
    }
    if (moves_orders(event)) orders_.forget();
    state_.apply(std::move(event));
  }

  PushConnection& connection_;
  AppState& state_;
  SnapshotOrders orders_;
  const SnapshotTimings& timings_;
  const PushTrace& trace_;
  Clock::time_point deadline_{};
  bool settling_ = false;
  std::string tracking_id_;
};

}  // namespace

std::string read_snapshot(PushConnection& connection, AppState& state,
                          const SnapshotTimings& timings, const PushTrace& trace) {
  set_read_timeout(connection, timings.read_timeout);
  return SnapshotReader(connection, state, timings, trace).run();
}

Result<PushSnapshot> connect_ws(std::string_view base, std::string_view cookie_header,
                                const PushConnectOptions& options, const PushTrace& trace) {
  auto request = push_handshake_request(base, cookie_header);
  if (!request) return std::unexpected(std::move(request.error()));
  auto socket = ws::Connection::connect(*request, options.socket);
  if (!socket) return std::unexpected(CoreError::websocket(std::move(socket.error())));
  PushSnapshot snapshot{
      AppState::create(options.limits), {}, PushConnection{std::move(*socket), {}}};
  snapshot.tracking_id = read_snapshot(snapshot.connection, snapshot.state, options.timings, trace);
  // The status is set even when a close or read error ended the snapshot early.
  snapshot.state.status = "Connected";
  return snapshot;
}

}  // namespace quendrix::dxtrade

#include "app/loop/run_loop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/loop/credential_answers.h"
#include "app/loop/platform_link_status.h"
#include "app/loop/refused_session.h"
#include "debug_log.h"
#include "expected/try.h"

namespace quendrix {
namespace {

void connection_received(App& app, BrokerConnection connection) {
  app.broker_label = connection.broker->name();
  app.app_state = std::move(connection.state);
  Result<StreamStart> started = std::move(connection.stream_starter)();
  if (started) {
    app.broker_handle = std::move(connection.broker);
    app.event_rx = std::move(started->events);
    app.stream_ended = false;
    // started->thread runs on, detached, when `started` goes.
    app.status_line = connection.incomplete.empty()
                          ? fmt::format("Connected to {}", app.broker_label)
                          : fmt::format("Connected to {}; {}: press r to read again",
                                        app.broker_label, connection.incomplete);
    debug_log("connected to {}", app.broker_label);
  } else {
    app.status_line = fmt::format("Stream failed: {}", started.error());
    debug_log("stream failed: {}", started.error());
  }
  app.connecting = false;
  app.connect_rx.reset();
  if (app.services.start_order_logger) app.services.start_order_logger(app.order_log_tx);
  // Without a stream the connection's broker is released here, with `connection`.
}

std::chrono::milliseconds input_wait(std::uint64_t refresh_ms) {
  using Rep = std::chrono::milliseconds::rep;
  constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<Rep>::max());
  return std::chrono::milliseconds(static_cast<Rep>(std::min(refresh_ms, longest)));
}

// Both receivers signal the App's waker; a receiver already watched is left as it is.
void watch_receivers(App& app) {
  if (app.event_rx) app.event_rx->wake(app.waker);
  if (app.connect_rx) app.connect_rx->wake(app.waker);
}

// Something arrived from the broker side. It is drawn at once unless a frame
// went out less than kEventFrameInterval ago; then, until that mark, what is
// queued is applied (a slice at a time, looking for a key press between
// slices) and what keeps arriving is gathered, while a key press still ends
// the wait. Under a flood the UI thread thus applies events for the whole
// interval instead of sleeping through most of it. The whole wait stays
// within `left`.
term::TermResult<std::optional<term::Event>> wait_for_event_frame(App& app, term::Console& console,
                                                                  std::chrono::milliseconds left) {
  using namespace std::chrono;
  const auto delay =
      std::min(ceil<milliseconds>(app.frame_pacer.event_delay(app.services.clock())), left);
  if (delay <= delay.zero()) return std::nullopt;
  // The mark on the pacing clock, as the frames are paced.
  const auto mark = app.services.clock() + delay;
  for (bool more = true; more;) {
    const auto now = app.services.clock();
    if (now >= mark) return std::nullopt;
    if (QUENDRIX_TRY(console.input_waiting())) break;
    more = drain_events(app, std::min<nanoseconds>(kDrainBudget, mark - now));
  }
  const auto rest = ceil<milliseconds>(mark - app.services.clock());
  if (rest <= rest.zero()) return std::nullopt;
  return console.wait_event(rest, -1);
}

// "q" is never lost among the keys dropped after a broker call where normal
// mode would have read them: the user asked to quit, and does once the call
// has returned. A dialog still open after the call (the order entry after
// Enter) would have read it as a letter: it goes with the other keys.
bool quit_among(const App& app, const std::vector<term::KeyEvent>& dropped) {
  if (app.mode != Mode::Normal) return false;
  return std::ranges::any_of(dropped, [](const term::KeyEvent& key) {
    return key.code == term::KeyCode::Char && key.ch == U'q';
  });
}

// Gives the console back on a terminal failure; the failure is what is reported.
term::TermError fail(term::Console& console, term::TermError error) {
  (void)console.restore();
  return error;
}

}  // namespace

void take_connect_result(App& app) {
  if (!app.connect_rx) return;
  auto received = app.connect_rx->try_recv();
  if (std::holds_alternative<sync::Empty>(received)) return;
  app.screen_stale = true;
  if (std::holds_alternative<sync::Disconnected>(received)) {
    app.status_line = "Connection thread died";
    app.connecting = false;
    app.connect_rx.reset();
    return;
  }
  ConnectResult result = std::move(std::get<ConnectResult>(received));
  if (!result) {
    app.status_line = fmt::format("Connection failed: {}", result.error());
    app.connecting = false;
    app.connect_rx.reset();
    debug_log("connection failed: {}", result.error());
    return;
  }
  connection_received(app, std::move(*result));
}

bool drain_events(App& app, std::chrono::nanoseconds budget) {
  if (!app.event_rx) return false;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  bool ended = false;
  bool more = false;
  for (;;) {
    auto received = app.event_rx->try_recv();
    auto* event = std::get_if<StateEvent>(&received);
    if (event == nullptr) {
      ended = std::holds_alternative<sync::Disconnected>(received);
      break;
    }
    app.screen_stale = true;
    if (const auto* refused = std::get_if<StateEvent::SessionRefused>(&event->payload)) {
      end_refused_session(app, refused->error);
      return false;
    }
    const auto* orders = std::get_if<StateEvent::Orders>(&event->payload);
    if (orders != nullptr && app.order_log_tx) {
      submit_orders(*app.order_log_tx, orders->account_id, orders->orders);
    }
    if (orders != nullptr) app.show_order_refusal(orders->orders);
    if (const auto* link = std::get_if<StateEvent::PlatformLink>(&event->payload)) {
      app.status_line = platform_link_status(*link);
      debug_log("{}", app.status_line);
    }
    app.app_state.apply(std::move(*event));
    app.end_switch_notice();
    // Event by event: each Orders event replaces the state's list (one order
    // each on IBKR), so merging only after the last would lose the others.
    app.merge_orders();
    // A row that leaves and comes back within one drain is gone all the same.
    app.drop_gone_selections();
    if (std::chrono::steady_clock::now() >= deadline) {
      // More may wait: the next input wait must not sleep on them.
      app.waker->signal();
      more = true;
      break;
    }
  }
  // The adapter's threads are gone: what the screen shows no longer changes.
  // Said once; the broker stays held so that "d" still disconnects.
  if (ended && app.broker_handle && !app.stream_ended) {
    app.stream_ended = true;
    app.screen_stale = true;
    app.status_line = "Broker stream ended — press d, then c to reconnect";
    debug_log("broker stream ended");
  }
  return more;
}

void clamp_selections(App& app) { app.drop_gone_selections(); }

term::TermResult<void> draw_screen(App& app, term::Terminal& terminal) {
  return terminal.draw([&app](term::Frame& frame) { app.draw(frame); });
}

term::TermResult<void> draw_unless_flooded(App& app, term::Terminal& terminal,
                                           term::Console& console) {
  // Nothing arrived since the last frame and the console kept its size: the
  // frame would come out the same, so it is not built at all.
  if (!app.screen_stale) {
    if (!QUENDRIX_TRY(terminal.resized())) return {};
  }
  const bool waiting = QUENDRIX_TRY(console.input_waiting());
  const auto now = app.services.clock();
  if (!app.frame_pacer.should_draw(waiting, now)) return {};
  app.frame_pacer.drawn(now);
  auto drawn = draw_screen(app, terminal);
  if (drawn) app.screen_stale = false;
  return drawn;
}

KeyOutcome dispatch_key(App& app, const term::KeyEvent& key) {
  switch (app.mode) {
    case Mode::Normal:
      return app.handle_key(key);
    case Mode::OrderEntry:
      return app.order_entry_key(key);
    case Mode::SwitchAccount:
      return app.account_switch_key(key);
    case Mode::Configuration:
      return app.config_dialog_key(key);
  }
  return KeyOutcome::Handled;
}

term::TermResult<bool> handle_input(App& app, term::Console& console) {
  watch_receivers(app);
  const auto wait = input_wait(app.refresh_ms);
  // The console waits in real time, whatever clock paces the frames.
  const auto started = std::chrono::steady_clock::now();
  auto event = console.wait_event(wait, app.waker->fd());
  if (event && !*event && app.waker->signalled()) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    event = wait_for_event_frame(app, console, wait - std::min(waited, wait));
  }
  const auto received = QUENDRIX_TRY(std::move(event));
  if (!received) return false;
  app.screen_stale = true;  // whatever the event, the next frame is built anew
  const auto* key = std::get_if<term::KeyEvent>(&*received);
  if (key == nullptr || key->kind != term::KeyKind::Press) return false;
  const KeyOutcome outcome = dispatch_key(app, *key);
  if (outcome == KeyOutcome::BrokerCalled) {
    return quit_among(app, QUENDRIX_TRY(console.discard_pending_input()));
  }
  return outcome == KeyOutcome::Quit;
}

term::TermResult<bool> run_pass(App& app, term::Terminal& terminal, term::Console& console) {
  // Cleared before the receivers are looked at: whatever comes later wakes
  // the next wait.
  app.waker->clear();
  take_connect_result(app);
  take_credential_answers(app);
  drain_events(app);
  app.merge_orders();
  clamp_selections(app);
  QUENDRIX_TRY(draw_unless_flooded(app, terminal, console));
  // No store call before the screen shows.
  if (!app.screen_stale) begin_credentials_move(app);
  return handle_input(app, console);
}

term::TermResult<void> App::run(term::Console& console) {
  term::Terminal terminal(console);
  for (;;) {
    auto quit = run_pass(*this, terminal, console);
    if (!quit) return std::unexpected(fail(console, std::move(quit.error())));
    if (*quit || (services.stop_requested && services.stop_requested())) break;
  }
  take_credential_answers(*this);
  end_credentials_move(*this);
  disconnect();
  return console.restore();
}

}  // namespace quendrix

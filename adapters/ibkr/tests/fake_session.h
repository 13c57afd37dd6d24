#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <gtest/gtest.h>

#include "config/config.h"
#include "fake_tws_server.h"
#include "ibkr/broker/ibkr_broker.h"
#include "ibkr/connect_ibkr.h"
#include "scenarios.h"
#include "tws/message_ids.h"
#include "tws/wire_format.h"
#include "tws_message_writer.h"
#include "tws_order_builders.h"

namespace quendrix::ibkr::testing {

using namespace std::chrono_literals;

// Only ever waited out when a test fails.
inline constexpr auto kWait = std::chrono::seconds(5);

// Waits that tests never sit through; the read and cancel bounds stay long
// enough that a loaded machine does not cut a healthy answer short.
inline ConnectSettings quick_settings() {
  ConnectSettings settings;
  settings.timings.read_bound = std::chrono::milliseconds(3000);
  settings.timings.cancel_wait = std::chrono::milliseconds(3000);
  settings.timings.poll_pause = std::chrono::milliseconds(1);
  settings.timings.order_idle_pause = std::chrono::milliseconds(1);
  settings.connect_bounds.connect_timeout = 2s;
  settings.connect_bounds.handshake_timeout = 2s;
  settings.connect_bounds.next_valid_id_timeout = 2s;
  return settings;
}

// A framed message cut short after `keep` bytes of its payload, as a TWS
// that sent a malformed message would leave it.
inline std::string truncated(const std::string& framed, std::size_t keep) {
  return tws::frame(std::string_view(framed).substr(4, keep));
}

// A market order of one IBM share as TWS streams it: the message tests cut
// short or garble.
inline tws::OpenOrder streamed_market_order(std::int32_t id) {
  return quendrix::testing::fake_tws::open_order_of(
      {.id = id,
       .contract = quendrix::testing::fake_tws::contract_of({.symbol = "IBM"}),
       .action = "SELL",
       .quantity = 1,
       .type = "MKT",
       .status = "Submitted"});
}

// The next event of kind E, skipping others; none when the channel closes
// or nothing comes in time.
template <class E>
std::optional<E> next_of(EventReceiver& events) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto next = events.recv_for(deadline - std::chrono::steady_clock::now());
    auto* event = std::get_if<StateEvent>(&next);
    if (!event) return std::nullopt;
    if (auto* wanted = std::get_if<E>(&event->payload)) return std::move(*wanted);
  }
  return std::nullopt;
}

// The next Orders event of the order with TWS id `order_id`, skipping
// others: the orders the connect read come on the stream too.
inline std::optional<StateEvent::Orders> next_orders_of(EventReceiver& events,
                                                        std::string_view order_id) {
  for (;;) {
    auto orders = next_of<StateEvent::Orders>(events);
    if (!orders || (!orders->orders.empty() && orders->orders[0].orderId == order_id)) {
      return orders;
    }
  }
}

// True once every sending end is gone.
inline bool channel_closes(EventReceiver& events) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto next = events.recv_for(deadline - std::chrono::steady_clock::now());
    if (std::holds_alternative<sync::Disconnected>(next)) return true;
  }
  return false;
}

// A fake TWS on 127.0.0.1 and a configuration pointing at it.
class FakeSessionTest : public ::testing::Test {
 protected:
  void start_server(quendrix::testing::fake_tws::FakeTwsOptions options = {},
                    const char* scenario = "paper") {
    auto started = quendrix::testing::fake_tws::FakeTwsServer::start(std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error().text();
    server = std::move(*started);
    if (scenario) {
      ASSERT_TRUE(quendrix::testing::fake_tws::install_scenario(*server, scenario));
    }
    config.broker.broker_type = BrokerType::Ibkr;
    config.broker.gateway_address = server->address();
  }

  // A successful connect, or a failed test.
  BrokerConnection connect() {
    auto connection = connect_ibkr(config, settings);
    EXPECT_TRUE(connection.has_value()) << connection.error().display();
    if (!connection) throw std::runtime_error("connect failed");
    broker = std::dynamic_pointer_cast<IbkrBroker>(connection->broker);
    return std::move(*connection);
  }

  EventReceiver start_streams(BrokerConnection& connection) {
    auto started = std::move(connection.stream_starter)();
    if (!started) throw std::runtime_error(started.error().display());
    return std::move(started->events);
  }

  // Ends a connection's session (the fake serves one client at a time).
  void close_session(BrokerConnection& connection) {
    connection.broker->disconnect();
    { auto starter = std::move(connection.stream_starter); }
    ASSERT_TRUE(server->wait_for_disconnect(kWait));
  }

  // The requests of one kind the fake received, in order.
  std::vector<quendrix::testing::fake_tws::Request> received(int message_id) const {
    std::vector<quendrix::testing::fake_tws::Request> matching;
    for (auto& request : server->received()) {
      if (request.message_id == message_id) matching.push_back(request);
    }
    return matching;
  }

  int server_version() const { return server->options().server_version; }

  std::unique_ptr<quendrix::testing::fake_tws::FakeTwsServer> server;
  Config config;
  ConnectSettings settings = quick_settings();
  std::shared_ptr<IbkrBroker> broker;
};

}  // namespace quendrix::ibkr::testing

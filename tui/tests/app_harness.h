#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "debug_log.h"
#include "fake_broker.h"
#include "memory_store.h"
#include "temp_dir.h"

namespace quendrix::testing {

// The order builder of the terminal's tests: name the fields a test needs.
struct OrderFields {
  std::optional<std::string> id = std::nullopt;
  std::optional<std::string> chain = std::nullopt;
  std::optional<std::int64_t> version = std::nullopt;
  std::optional<std::string> instrument = std::nullopt;
  std::optional<std::string> status = std::nullopt;
  std::optional<std::string> transaction_time = std::nullopt;
  std::optional<std::string> issue_time = std::nullopt;
};
inline Order order_of(OrderFields f) {
  Order o;
  o.orderId = std::move(f.id);
  o.orderChainId = std::move(f.chain);
  o.version = f.version;
  o.instrument = std::move(f.instrument);
  o.status = std::move(f.status);
  o.transactionTime = std::move(f.transaction_time);
  o.issueTime = std::move(f.issue_time);
  return o;
}

// The common case: an order id and its transaction time.
inline Order order(std::string id, std::string time, std::optional<std::string> instrument = {},
                   std::optional<std::string> status = {}) {
  return order_of({.id = std::move(id),
                   .instrument = std::move(instrument),
                   .status = std::move(status),
                   .transaction_time = std::move(time)});
}

// The one position builder of the terminal's tests.
inline Position position(std::optional<std::string> symbol, std::optional<std::string> uid = {},
                         std::optional<double> quantity = {},
                         std::optional<std::string> code = {}) {
  Position p;
  p.symbol = std::move(symbol);
  p.uid = std::move(uid);
  p.quantity = quantity;
  if (code) p.positionKey = PositionKey{.instrumentId = std::nullopt, .positionCode = code};
  return p;
}

inline AccountInfo account(std::string id) {
  AccountInfo a;
  a.id = std::move(id);
  return a;
}

// A terminal with test services: a memory credential store, connect functions
// that fail unless replaced, and an order-logger starter that installs a
// channel whose receiving end the test reads.
struct AppHarness {
  struct LoggerSlot {
    int starts = 0;
    std::optional<OrderLogReceiver> receiver;
  };

  std::shared_ptr<keyring::MemoryStore> store = std::make_shared<keyring::MemoryStore>();
  std::shared_ptr<LoggerSlot> logger = std::make_shared<LoggerSlot>();
  App app;

  explicit AppHarness(Config config = {}) : app(App::create(std::move(config), services())) {}

  AppServices services() {
    AppServices s;
    s.connect.ibkr = [](const Config&) -> ConnectResult {
      return std::unexpected(CoreError::config("no ibkr in tests"));
    };
    s.connect.dxtrade = [](const Config&) -> ConnectResult {
      return std::unexpected(CoreError::config("no dxtrade in tests"));
    };
    s.credentials = store;
    s.start_order_logger = [slot = logger](std::optional<OrderLogSender>& tx) {
      auto [sender, receiver] = sync::make_channel<OrderLogMessage>();
      tx = std::move(sender);
      slot->receiver = std::move(receiver);
      ++slot->starts;
    };
    return s;
  }

  // Installs a logger channel as if a connection had started one.
  void start_logger() { app.services.start_order_logger(app.order_log_tx); }

  // Every message the logger has been sent so far.
  std::vector<OrderLogMessage> logged() {
    std::vector<OrderLogMessage> out;
    if (!logger->receiver) return out;
    for (;;) {
      auto got = logger->receiver->try_recv();
      auto* message = std::get_if<OrderLogMessage>(&got);
      if (message == nullptr) return out;
      out.push_back(std::move(*message));
    }
  }
};

// The ids of the orders in each logged batch, "account:id,id"; "shutdown" for
// the shutdown message.
inline std::vector<std::string> batch_texts(const std::vector<OrderLogMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& message : messages) {
    if (std::holds_alternative<OrderLogShutdown>(message)) {
      out.push_back("shutdown");
      continue;
    }
    const auto& batch = std::get<OrderLogBatch>(message);
    std::string text = batch.account + ":";
    for (std::size_t i = 0; i < batch.orders.size(); ++i) {
      if (i > 0) text += ",";
      text += batch.orders[i].orderId.value_or("?");
    }
    out.push_back(text);
  }
  return out;
}

// The process-wide debug log pointed at a fresh file for one test.
struct DebugLogCapture {
  TempDir dir;
  std::filesystem::path file = dir.path() / "debug.log";
  DebugLogCapture() { open_debug_log(file.string()); }
  std::string text() const {
    const std::string content = read_file(file);
    return content == "<missing>" ? "" : content;
  }
};

}  // namespace quendrix::testing

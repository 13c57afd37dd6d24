#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/loop/credential_answers.h"
#include "debug_log.h"
#include "fake_broker.h"
#include "memory_store.h"
#include "record_builders.h"
#include "temp_dir.h"

namespace quendrix::testing {

// Waits (a while at most) until the credential store answered every call
// the terminal gave it, and hands the answers over as the run loop does.
inline void settle_credentials(App& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  take_credential_answers(app);
  while (app.credential_calls && app.credential_calls->pending() > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    take_credential_answers(app);
  }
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
      auto [sender, receiver] = make_order_log_queue();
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

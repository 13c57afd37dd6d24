#include "app/loop/connect_worker.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace quendrix {

void connect_worker(ConnectSender sender, Config config, ConnectFunctions connect) noexcept {
  try {
    const ConnectFunction& function =
        config.broker.broker_type == BrokerType::Ibkr ? connect.ibkr : connect.dxtrade;
    ConnectResult result = function(config);
    // A failed send hands the result back; it is released here, unused.
    (void)sender.send(std::move(result));
  } catch (...) {
    // The closed channel tells the loop the connect died.
  }
}

std::expected<void, std::string> start_connect_worker(ConnectSender sender, Config config,
                                                      ConnectFunctions connect) {
  try {
    std::thread(connect_worker, std::move(sender), std::move(config), std::move(connect)).detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace quendrix

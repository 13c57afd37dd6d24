/*
 * Supplies the two connect functions of a build without broker adapters. Each ignores the
 * configuration and returns an unexpected configuration error, so connecting reports the missing
 * adapter.
 */
#include "app/unavailable_adapters.h"

namespace quendrix {

ConnectFunctions unavailable_connect_functions() {
  return {
      [](const Config&) -> ConnectResult {
        return std::unexpected(CoreError::config("IBKR adapter is not available in this build"));
      },
      [](const Config&) -> ConnectResult {
        return std::unexpected(CoreError::config("dxTrade adapter is not available in this build"));
      },
  };
}

}  // namespace quendrix

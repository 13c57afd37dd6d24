#pragma once

#include <string_view>

#include "config/config.h"

namespace quendrix {

// How the screen names a broker kind: "dxTrade" or "IBKR".
inline std::string_view broker_kind_label(BrokerType type) {
  return type == BrokerType::Ibkr ? "IBKR" : "dxTrade";
}

}  // namespace quendrix

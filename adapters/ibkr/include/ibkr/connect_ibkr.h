#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "broker/broker_connection.h"
#include "config/config.h"
#include "ibkr/timings.h"
#include "records/account.h"
#include "tws/client.h"

namespace quendrix::ibkr {

inline constexpr std::string_view kDefaultGatewayAddress = "127.0.0.1:4002";
inline constexpr std::int32_t kDefaultClientId = 2001;

// The bounds of a connect and of the session it opens; tests shorten them.
struct ConnectSettings {
  Timings timings;
  tws::ConnectOptions connect_options;
};

// The account entry of an IBKR account id: paper when it starts with "DU".
AccountInfo account_info_from_ibkr(std::string_view account_id);

// The hint that follows a connect failure's text, chosen by what it says.
std::string_view connect_failure_hint(std::string_view error_text);

// One connect attempt: every call, failed or not, advances the process's
// client-id offset, so the next attempt never reuses a client id.
ConnectResult connect_ibkr(const Config& config, const ConnectSettings& settings = {});

}  // namespace quendrix::ibkr

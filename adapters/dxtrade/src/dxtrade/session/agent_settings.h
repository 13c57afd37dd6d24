#pragma once

#include <chrono>
#include <string>

#include "dxtrade/connect_dxtrade.h"
#include "http/http_agent.h"

namespace quendrix::dxtrade {

inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/133.0.0.0 Safari/537.36";

// The one agent of a session: a browser's User-Agent, 30 s to connect and at
// most `answer_timeout` for any answer, so no operation holds the terminal
// longer.
http::AgentSettings session_agent_settings(
    std::string root_certificates, std::chrono::milliseconds answer_timeout = kAnswerTimeout);

}  // namespace quendrix::dxtrade

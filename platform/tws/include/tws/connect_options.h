#pragma once

#include <chrono>

namespace quendrix::tws {

// Bounds of a connect. The real values are the defaults; tests shorten them.
struct ConnectOptions {
  std::chrono::milliseconds connect_timeout{15'000};    // TCP connect
  std::chrono::milliseconds handshake_timeout{15'000};  // version exchange
  std::chrono::milliseconds next_valid_id_timeout{15'000};
  // Longest wait to write one request, the wait for other writers included:
  // a TWS that stops reading never holds a caller longer.
  std::chrono::milliseconds write_timeout{5'000};
  // Once nothing has come from TWS for `quiet_spell`, the session asks for
  // TWS's time; when nothing at all comes within `answer_wait` after that,
  // the link is dead and the session ends as if TWS had closed it.
  std::chrono::milliseconds quiet_spell{20'000};
  std::chrono::milliseconds answer_wait{15'000};
};

}  // namespace quendrix::tws

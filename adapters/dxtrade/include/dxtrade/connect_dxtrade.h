#pragma once

#include <chrono>
#include <string>

#include "broker/broker_connection.h"
#include "config/config.h"
#include "config/credentials.h"
#include "keyring/credential_store.h"

// The dxTrade adapter as the terminal sees it: one connect call and what it takes.
namespace quendrix::dxtrade {

inline constexpr std::chrono::milliseconds kAnswerTimeout{30'000};
inline constexpr std::chrono::milliseconds kStreamReadTimeout{5'000};

// How long the initial push snapshot reads. Tests shorten them.
struct SnapshotTimings {
  std::chrono::milliseconds read_timeout{15'000};
  // Until a frame with the accounts has been applied.
  std::chrono::milliseconds accounts_window{12'000};
  // After that frame.
  std::chrono::milliseconds settle_window{3'000};
};

// When the push reader takes a silent channel for a dead link: a ping once
// nothing came for `quiet_before_ping`, the stream ended when nothing at all
// comes back `ping_answer_wait` after it. A platform that is merely quiet
// answers the ping and stays connected.
struct StreamLiveness {
  std::chrono::milliseconds quiet_before_ping{20'000};
  std::chrono::milliseconds ping_answer_wait{15'000};
};

struct ConnectSettings {
  // The pause after an account switch, before the second snapshot.
  std::chrono::milliseconds switch_pause{2000};
  // PEM roots for https and wss peers; empty: the built-in set.
  std::string root_certificates;
  SnapshotTimings snapshot;
  // The longest one HTTP answer may take; a page that never finishes fails.
  std::chrono::milliseconds answer_timeout = kAnswerTimeout;
  // The push reader's read time-out: a Tick after this much silence.
  std::chrono::milliseconds stream_read_timeout = kStreamReadTimeout;
  StreamLiveness stream_liveness;
  std::string credential_service{kCredentialService};
};

// Logs in like the platform's web page, reads the push snapshot, makes the
// wanted account current and refuses a live one unless allowed. Blocking;
// nothing built survives a failure.
ConnectResult connect_dxtrade(const Config& config, keyring::CredentialStore& credentials,
                              const ConnectSettings& settings = {});

}  // namespace quendrix::dxtrade

#pragma once

#include <chrono>
#include <string>

#include "broker/broker_connection.h"
#include "config/config.h"
#include "config/credentials.h"
#include "dxtrade/push/push_snapshot.h"
#include "dxtrade/push/push_stream.h"
#include "dxtrade/session/agent_settings.h"
#include "keyring/credential_store.h"

namespace quendrix::dxtrade {

struct ConnectOptions {
  // The pause after an account switch, before the second snapshot.
  std::chrono::milliseconds switch_pause{2000};
  // PEM roots for https and wss peers; empty: the built-in set.
  std::string root_certificates;
  SnapshotTimings snapshot;
  // The longest one HTTP answer may take; a page that never finishes fails.
  std::chrono::milliseconds answer_timeout = kAnswerTimeout;
  // The push reader's read time-out: a Tick after this much silence.
  std::chrono::milliseconds stream_read_timeout = kStreamReadTimeout;
  std::string credential_service{kCredentialService};
};

// Logs in like the platform's web page, reads the push snapshot, makes the
// wanted account current and refuses a live one unless allowed. Blocking;
// nothing built survives a failure.
ConnectResult connect_dxtrade(const Config& config, keyring::CredentialStore& credentials,
                              const ConnectOptions& options = {});

}  // namespace quendrix::dxtrade

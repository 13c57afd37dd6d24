/*
 * Builds the single agent's settings; both the stall limit and the whole-transfer limit take
 * answer_timeout, so a slowly trickling answer is cut at the same bound as a silent one.
 */
#include "dxtrade/session/agent_settings.h"

namespace quendrix::dxtrade {

http::AgentSettings session_agent_settings(std::string root_certificates,
                                           std::chrono::milliseconds answer_timeout) {
  http::AgentSettings settings;
  settings.user_agent = kBrowserUserAgent;
  settings.connect_timeout = std::chrono::seconds(30);
  settings.stall_timeout = answer_timeout;
  settings.transfer_timeout = answer_timeout;
  settings.max_redirects = 5;
  settings.root_certificates = std::move(root_certificates);
  return settings;
}

}  // namespace quendrix::dxtrade

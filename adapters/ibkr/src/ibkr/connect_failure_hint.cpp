/*
 * Picks a hint to append to a connect error by substring search of its text; text that matches
 * neither group gets an empty hint.
 */
#include "ibkr/connect_failure_hint.h"

namespace quendrix::ibkr {

std::string_view connect_failure_hint(std::string_view error_text) {
  if (error_text.find("fill whole buffer") != std::string_view::npos ||
      error_text.find("connection reset") != std::string_view::npos) {
    // It begins with a space and a dash so it can be appended straight after the error text.
    return " \u2014 TWS/Gateway may have rejected the connection (duplicate client_id, or "
           "handshake failed). Check that TWS is running and API connections are enabled.";
  }
  // The search is case-sensitive, so "connection refused" in lowercase gets no hint.
  if (error_text.find("Connection refused") != std::string_view::npos ||
      error_text.find("No connection") != std::string_view::npos) {
    return " \u2014 is TWS/Gateway running and accepting API connections?";
  }
  return {};
}

}  // namespace quendrix::ibkr

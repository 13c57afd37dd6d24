#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::testing {

// Push envelopes (JSON texts) packed into frames of about `frame_bytes`, in order.
std::vector<std::string> packed_frames(const std::vector<std::string>& envelopes,
                                       std::size_t frame_bytes = 64 * 1024);

// INSTRUMENTS messages carrying `instruments` distinct symbols ("FL0", "FL1",
// ...; ids from 500000), `per_message` to a message.
std::vector<std::string> instrument_flood_envelopes(std::size_t instruments,
                                                    std::size_t per_message);

// QUOTE messages pricing `symbols` distinct symbols ("QF0", "QF1", ...), each
// at 1.5 / 1.6, `per_message` to a message.
std::vector<std::string> quote_flood_envelopes(std::size_t symbols, std::size_t per_message);

// One ACCOUNT_METRICS message for each of `accounts` accounts "OTHER-0", "OTHER-1"...
std::vector<std::string> metrics_flood_envelopes(std::size_t accounts);

// One ACCOUNTS message listing `accounts` accounts "MANY-0", "MANY-1"... with
// `current` (also listed, last) as the current account.
std::string accounts_flood_envelope(std::size_t accounts, std::string_view current);

// One ACCOUNTS message listing `accounts` and no current account.
std::string accounts_without_current_envelope(const std::vector<std::string>& accounts);

// POSITIONS messages carrying `positions` distinct positions, `per_message`
// to a message, each message for an account of its own: "OTHER-0", "OTHER-1"...
std::vector<std::string> other_accounts_position_envelopes(std::size_t positions,
                                                           std::size_t per_message);

// ACCOUNT_METRICS of `account` with this equity: shown on screen, it tells
// that everything pushed before it has been applied.
std::string equity_marker_envelope(std::string_view account, std::string_view equity);

}  // namespace quendrix::testing

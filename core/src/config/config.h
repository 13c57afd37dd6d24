#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

enum class BrokerType { Dxtrade, Ibkr };

// "dxtrade" or "ibkr", as written in the configuration file.
std::string_view broker_type_text(BrokerType type);
// Exact, lower-case match of the two texts above.
std::optional<BrokerType> broker_type_from_text(std::string_view text);

struct BrokerConfig {
  BrokerType broker_type = BrokerType::Dxtrade;
  // Required in the file for every broker kind; the empty text is valid.
  std::string base_url;
  std::optional<std::string> gateway_address;
  std::optional<std::int32_t> client_id;
  // Legacy plaintext credentials: start-up moves them to the credential store
  // and they are never written back.
  std::optional<std::string> username;
  std::optional<std::string> password;

  friend bool operator==(const BrokerConfig&, const BrokerConfig&) = default;
};

struct AccountConfig {
  std::optional<std::string> id;
  bool allow_live = false;

  friend bool operator==(const AccountConfig&, const AccountConfig&) = default;
};

struct TuiConfig {
  std::uint64_t refresh_ms = 100;
  std::optional<std::string> debug_log;

  friend bool operator==(const TuiConfig&, const TuiConfig&) = default;
};

struct HotkeyBinding {
  std::string key;
  std::string action;
  std::optional<double> quantity;
  std::optional<double> price_offset;

  friend bool operator==(const HotkeyBinding&, const HotkeyBinding&) = default;
};

// The six bindings used when the file has no `hotkeys` key.
std::vector<HotkeyBinding> default_hotkeys();

struct Config {
  BrokerConfig broker;
  AccountConfig account;
  TuiConfig tui;
  std::vector<HotkeyBinding> hotkeys = default_hotkeys();
  std::optional<std::string> theme;

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace quendrix

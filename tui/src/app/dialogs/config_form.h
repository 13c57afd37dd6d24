#pragma once

#include <optional>
#include <span>
#include <string>

#include "config/config.h"
#include "config/credentials.h"

namespace quendrix {

enum class ConfigField {
  Broker,
  Url,
  Username,
  Password,
  Gateway,
  ClientId,
  Account,
  AllowLive,
  DebugLog
};

// The configuration dialog's form.
struct ConfigForm {
  std::string base_url;
  std::string username;
  std::string password;
  std::string gateway_address;
  std::string client_id;
  std::string account;
  std::string debug_log;
  BrokerType broker_type = BrokerType::Dxtrade;
  bool allow_live = false;
  std::string message;
  ConfigField field = ConfigField::Broker;
  // True when the credential store could not be read as the form was filled.
  bool credentials_unreadable = false;
  // While the store is read for the form; its answer fills the two fields.
  bool credentials_pending = false;
  // While the store takes the typed user name and password: keys wait.
  bool saving = false;

  // Fills the form from the configuration; the user name and password come
  // from the credential store later (fill_credentials).
  static ConfigForm from_config(const Config& config);
  // The store's answer: the fields take it unless the user typed into them.
  void fill_credentials(const Result<Credentials>& read);

  // Flips broker_type on Broker and allow_live on AllowLive; nothing elsewhere.
  void toggle();

  // The fields of this broker kind, in the order Tab visits them.
  std::span<const ConfigField> tab_order() const;
  // The focused field's text; none on Broker and AllowLive.
  std::string* focused_text();
  // The character as the focused text takes it: the client id takes digits only.
  std::optional<char32_t> typed(char32_t ch) const;

  friend bool operator==(const ConfigForm&, const ConfigForm&) = default;
};

}  // namespace quendrix

/*
 * Fills the configuration dialog's fields from a Config and holds its editing rules. Stored
 * credentials are filled in once they have been read. Broker and AllowLive are toggled, while the
 * other fields are edited as text. The tab order depends on the broker type, and the client-id
 * field accepts only digits.
 */
#include "app/dialogs/config_form.h"

#include <array>

#include <fmt/format.h>

namespace quendrix {

ConfigForm ConfigForm::from_config(const Config& config) {
  ConfigForm form;
  form.base_url = config.broker.base_url;
  form.gateway_address = config.broker.gateway_address.value_or("");
  // Without a client id the field stays empty and does not show "0".
  if (config.broker.client_id) form.client_id = fmt::format("{}", *config.broker.client_id);
  form.account = config.account.id.value_or("");
  form.debug_log = config.tui.debug_log.value_or("");
  form.broker_type = config.broker.broker_type;
  form.allow_live = config.account.allow_live;
  return form;
}

// Clears the pending flag whatever the outcome. A failed read only marks the credentials
// unreadable.
void ConfigForm::fill_credentials(const Result<Credentials>& read) {
  credentials_pending = false;
  if (!read) {
    credentials_unreadable = true;
    return;
  }
  // If a read finishes after the user has typed in either field, it overwrites nothing.
  if (!username.empty() || !password.empty()) return;
  username = read->username;
  password = read->password;
}

void ConfigForm::toggle() {
  if (field == ConfigField::Broker) {
    // Switches between the two broker types.
    broker_type = broker_type == BrokerType::Dxtrade ? BrokerType::Ibkr : BrokerType::Dxtrade;
  } else if (field == ConfigField::AllowLive) {
    allow_live = !allow_live;
  }
}

std::span<const ConfigField> ConfigForm::tab_order() const {
  using F = ConfigField;
  // The Ibkr order below has no Username or Password fields. It shows Gateway and ClientId in
  // place of Url.
  static constexpr std::array dxtrade{F::Broker,  F::Url,       F::Username, F::Password,
                                      F::Account, F::AllowLive, F::DebugLog};
  static constexpr std::array ibkr{F::Broker,  F::Gateway,   F::ClientId,
                                   F::Account, F::AllowLive, F::DebugLog};
  if (broker_type == BrokerType::Ibkr) return ibkr;
  return dxtrade;
}

std::string* ConfigForm::focused_text() {
  switch (field) {
    case ConfigField::Url:
      return &base_url;
    case ConfigField::Username:
      return &username;
    case ConfigField::Password:
      return &password;
    case ConfigField::Gateway:
      return &gateway_address;
    case ConfigField::ClientId:
      return &client_id;
    case ConfigField::Account:
      return &account;
    case ConfigField::DebugLog:
      return &debug_log;
    // The toggled fields have no text, so the caller gets null for them.
    case ConfigField::Broker:
    case ConfigField::AllowLive:
      break;
  }
  return nullptr;
}

std::optional<char32_t> ConfigForm::typed(char32_t ch) const {
  // Only ASCII digits go into ClientId: typing 'a' is refused, while '7' passes. Every other field
  // takes any character.
  if (field == ConfigField::ClientId && !(ch >= U'0' && ch <= U'9')) return std::nullopt;
  return ch;
}

}  // namespace quendrix

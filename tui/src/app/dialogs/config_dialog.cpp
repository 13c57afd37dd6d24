#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/dialogs/text_input.h"
#include "config/credentials.h"
#include "config/save_config.h"
#include "debug_log.h"

namespace quendrix {
namespace {

using term::KeyCode;

// Only the fields of the form's broker kind are visited.
ConfigField next_field(ConfigField field, BrokerType broker) {
  switch (field) {
    case ConfigField::Broker:
      return broker == BrokerType::Ibkr ? ConfigField::Gateway : ConfigField::Url;
    case ConfigField::Url:
      return ConfigField::Username;
    case ConfigField::Username:
      return ConfigField::Password;
    case ConfigField::Password:
      return ConfigField::Account;
    case ConfigField::Gateway:
      return ConfigField::ClientId;
    case ConfigField::ClientId:
      return ConfigField::Account;
    case ConfigField::Account:
      return ConfigField::AllowLive;
    case ConfigField::AllowLive:
      return ConfigField::DebugLog;
    case ConfigField::DebugLog:
      break;
  }
  return ConfigField::Broker;
}

ConfigField previous_field(ConfigField field, BrokerType broker) {
  switch (field) {
    case ConfigField::Broker:
      return ConfigField::DebugLog;
    case ConfigField::Url:
      return ConfigField::Broker;
    case ConfigField::Username:
      return ConfigField::Url;
    case ConfigField::Password:
      return ConfigField::Username;
    case ConfigField::Gateway:
      return ConfigField::Broker;
    case ConfigField::ClientId:
      return ConfigField::Gateway;
    case ConfigField::Account:
      return broker == BrokerType::Ibkr ? ConfigField::ClientId : ConfigField::Password;
    case ConfigField::AllowLive:
      return ConfigField::Account;
    case ConfigField::DebugLog:
      break;
  }
  return ConfigField::AllowLive;
}

std::string* focused_text(ConfigForm& form) {
  switch (form.field) {
    case ConfigField::Url:
      return &form.base_url;
    case ConfigField::Username:
      return &form.username;
    case ConfigField::Password:
      return &form.password;
    case ConfigField::Gateway:
      return &form.gateway_address;
    case ConfigField::ClientId:
      return &form.client_id;
    case ConfigField::Account:
      return &form.account;
    case ConfigField::DebugLog:
      return &form.debug_log;
    case ConfigField::Broker:
    case ConfigField::AllowLive:
      break;
  }
  return nullptr;
}

void type_char(ConfigForm& form, char32_t ch) {
  if (form.field == ConfigField::Broker || form.field == ConfigField::AllowLive) {
    if (ch == U' ') form.toggle();
    return;
  }
  if (form.field == ConfigField::ClientId && !(ch >= U'0' && ch <= U'9')) return;
  append_char(*focused_text(form), ch);
}

std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

void apply_ibkr(Config& config, std::string_view gateway, std::string_view client_id) {
  config.broker.broker_type = BrokerType::Ibkr;
  config.broker.gateway_address = std::string(gateway);
  config.broker.client_id = parse_client_id(client_id);
  config.broker.base_url.clear();
}

void apply_dxtrade(Config& config, std::string_view url) {
  config.broker.broker_type = BrokerType::Dxtrade;
  config.broker.base_url = std::string(url);
  config.broker.gateway_address.reset();
  config.broker.client_id.reset();
}

// Stores the typed user name and password. When the store could not be read
// as the form was filled and both are still empty, the user never saw what is
// stored: it is left alone rather than wiped.
Result<void> store_credentials(App& app) {
  ConfigForm& form = app.config_form;
  if (form.credentials_unreadable && form.username.empty() && form.password.empty()) return {};
  if (!app.services.credentials) {
    return std::unexpected(CoreError::config("No credential store available"));
  }
  auto saved = save_credentials(*app.services.credentials, form.username, form.password);
  if (saved) form.credentials_unreadable = false;
  return saved;
}

void save_form(App& app) {
  ConfigForm& form = app.config_form;
  Config& config = app.app_config;
  const std::string_view url = trim_white_space(form.base_url);
  const std::string_view gateway = trim_white_space(form.gateway_address);
  const std::string_view client_id = trim_white_space(form.client_id);
  const std::string_view account = trim_white_space(form.account);

  if (form.broker_type == BrokerType::Ibkr) {
    if (gateway.empty()) {
      form.message = "Gateway address is required";
      return;
    }
    apply_ibkr(config, gateway, client_id);
  } else {
    if (url.empty()) {
      form.message = "URL is required";
      return;
    }
    if (auto stored = store_credentials(app); !stored) {
      form.message = fmt::format("Keyring error: {}", stored.error());
      return;
    }
    apply_dxtrade(config, url);
  }
  config.account.id = non_empty(account);
  config.account.allow_live = form.allow_live;

  const std::string_view debug = trim_white_space(form.debug_log);
  config.tui.debug_log = non_empty(debug);
  // Clearing the path leaves an open log running until the program ends.
  if (!debug.empty()) open_debug_log(debug);

  if (auto saved = save_config(config, app.services.config_file); !saved) {
    form.message = fmt::format("Save error: {}", saved.error());
    return;
  }
  app.mode = Mode::Normal;
  app.status_line = app.broker_handle ? "Config saved — reconnect to apply" : "Config saved";
}

}  // namespace

KeyOutcome App::config_dialog_key(const term::KeyEvent& key) {
  ConfigForm& form = config_form;
  switch (key.code) {
    case KeyCode::Esc:
      mode = Mode::Normal;
      break;
    case KeyCode::Enter:
      save_form(*this);
      break;
    case KeyCode::Tab:
      form.field = key.modifiers.shift ? previous_field(form.field, form.broker_type)
                                       : next_field(form.field, form.broker_type);
      form.message.clear();
      break;
    case KeyCode::BackTab:
      form.field = previous_field(form.field, form.broker_type);
      form.message.clear();
      break;
    case KeyCode::Backspace:
      if (std::string* text = focused_text(form)) remove_last_char(*text);
      break;
    case KeyCode::Left:
    case KeyCode::Right:
      form.toggle();
      break;
    case KeyCode::Char:
      type_char(form, key.ch);
      break;
    default:
      break;
  }
  return KeyOutcome::Handled;
}

}  // namespace quendrix

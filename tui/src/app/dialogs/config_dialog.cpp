#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/dialogs/form_keys.h"
#include "app/dialogs/text_input.h"
#include "config/credentials.h"
#include "config/save_config.h"
#include "debug_log.h"

namespace quendrix {
namespace {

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

  // A path that cannot be the log is said before anything is saved.
  // Clearing the path leaves an open log running until the program ends.
  if (auto opened = open_debug_log(trim_white_space(form.debug_log)); !opened) {
    form.message = debug_log_refusal(opened.error());
    return;
  }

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

  config.tui.debug_log = non_empty(trim_white_space(form.debug_log));

  if (auto saved = save_config(config, app.services.config_file); !saved) {
    form.message = fmt::format("Save error: {}", saved.error());
    return;
  }
  app.mode = Mode::Normal;
  app.status_line = app.broker_handle ? "Config saved — reconnect to apply" : "Config saved";
}

}  // namespace

KeyOutcome App::config_dialog_key(const term::KeyEvent& key) {
  switch (apply_form_key(config_form, key)) {
    case FormKey::Close:
      mode = Mode::Normal;
      break;
    case FormKey::Submit:
      save_form(*this);
      break;
    case FormKey::FocusMoved:
      config_form.message.clear();
      break;
    case FormKey::Edited:
    case FormKey::Other:
      break;
  }
  return KeyOutcome::Handled;
}

}  // namespace quendrix

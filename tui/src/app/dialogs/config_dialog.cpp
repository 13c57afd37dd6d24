#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app.h"
#include "app/dialogs/form_keys.h"
#include "app/dialogs/text_input.h"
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

// The rest of the save, once the broker's own part is in the configuration.
void finish_save(App& app) {
  ConfigForm& form = app.config_form;
  Config& config = app.app_config;
  config.account.id = non_empty(trim_white_space(form.account));
  config.account.allow_live = form.allow_live;

  config.tui.debug_log = non_empty(trim_white_space(form.debug_log));

  if (auto saved = save_config(config, app.services.config_file); !saved) {
    form.message = fmt::format("Save error: {}", saved.error());
    return;
  }
  app.mode = Mode::Normal;
  app.status_line = app.broker_handle ? "Config saved — reconnect to apply" : "Config saved";
}

// When the store could not be read as the form was filled (or is still
// being read) and both fields are empty, the user never saw what is stored:
// it is left alone rather than wiped.
bool leaves_the_store_alone(const ConfigForm& form) {
  return (form.credentials_unreadable || form.credentials_pending) && form.username.empty() &&
         form.password.empty();
}

void save_form(App& app) {
  ConfigForm& form = app.config_form;
  const std::string_view url = trim_white_space(form.base_url);
  const std::string_view gateway = trim_white_space(form.gateway_address);
  const std::string_view client_id = trim_white_space(form.client_id);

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
    apply_ibkr(app.app_config, gateway, client_id);
    finish_save(app);
    return;
  }
  if (url.empty()) {
    form.message = "URL is required";
    return;
  }
  if (leaves_the_store_alone(form)) {
    app.config_credentials_saved({});
    return;
  }
  if (!app.credential_calls) {
    form.message =
        fmt::format("Keyring error: {}", CoreError::config("No credential store available"));
    return;
  }
  // The store answers on another thread; the form holds still meanwhile.
  form.saving = true;
  form.message = "Saving the user name and password…";
  app.credential_calls->submit(save_credentials_job(form.username, form.password));
}

}  // namespace

void App::config_credentials_saved(Result<void> saved) {
  ConfigForm& form = config_form;
  form.saving = false;
  form.message.clear();
  if (mode != Mode::Configuration) return;
  if (!saved) {
    form.message = fmt::format("Keyring error: {}", saved.error());
    return;
  }
  form.credentials_unreadable = false;
  form.credentials_pending = false;
  apply_dxtrade(app_config, trim_white_space(form.base_url));
  finish_save(*this);
}

KeyOutcome App::config_dialog_key(const term::KeyEvent& key) {
  if (config_form.saving) return KeyOutcome::Handled;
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

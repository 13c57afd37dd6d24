#include "app/dialogs/config_form.h"

#include <fmt/format.h>

#include "config/credentials.h"

namespace quendrix {

ConfigForm ConfigForm::from_config(const Config& config, keyring::CredentialStore& store) {
  ConfigForm form;
  if (auto credentials = load_credentials(store)) {
    form.username = std::move(credentials->username);
    form.password = std::move(credentials->password);
  } else {
    form.credentials_unreadable = true;
  }
  form.base_url = config.broker.base_url;
  form.gateway_address = config.broker.gateway_address.value_or("");
  if (config.broker.client_id) form.client_id = fmt::format("{}", *config.broker.client_id);
  form.account = config.account.id.value_or("");
  form.debug_log = config.tui.debug_log.value_or("");
  form.broker_type = config.broker.broker_type;
  form.allow_live = config.account.allow_live;
  return form;
}

void ConfigForm::toggle() {
  if (field == ConfigField::Broker) {
    broker_type = broker_type == BrokerType::Dxtrade ? BrokerType::Ibkr : BrokerType::Dxtrade;
  } else if (field == ConfigField::AllowLive) {
    allow_live = !allow_live;
  }
}

}  // namespace quendrix

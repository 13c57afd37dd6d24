// Transitional definitions so the program links while the run loop, the keys,
// the dialogs and the drawing are written; each is removed as its real
// definition lands.
#include "app/app.h"

namespace quendrix {

void App::open_order_entry(OrderSide) {}
void App::order_entry_key(const term::KeyEvent&) {}
void App::account_switch_key(const term::KeyEvent&) {}
void App::config_dialog_key(const term::KeyEvent&) {}
void OrderEntryForm::toggle() {}
std::string_view side_text(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }
std::string_view order_kind_text(OrderKind kind) {
  return kind == OrderKind::Limit ? "LIMIT" : "MARKET";
}
std::string_view tif_text(TimeInForce tif) { return tif == TimeInForce::Day ? "DAY" : "GTC"; }
ConfigForm ConfigForm::from_config(const Config&, keyring::CredentialStore&) { return {}; }
void ConfigForm::toggle() {}

}  // namespace quendrix

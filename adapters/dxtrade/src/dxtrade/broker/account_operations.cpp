#include "dxtrade/broker/dxtrade_broker.h"
#include "dxtrade/session/account_switch.h"

namespace quendrix::dxtrade {

Result<void> DxTradeBroker::set_account(std::string_view account_id) {
  // The cookies lock stays held across the whole switch, so no request can
  // be prepared with cookies the switch is about to replace.
  auto answer = cookies_.with([&](CookieJar& jar) {
    return switch_account(agent_, base_url_, csrf_token_, account_id, jar);
  });
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A refused switch leaves the platform on the old account.
  if (answer->refusal) return std::unexpected(std::move(*answer->refusal));
  account_->switch_accepted(std::string(account_id));
  return {};
}

}  // namespace quendrix::dxtrade

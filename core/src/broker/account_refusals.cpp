/*
 * Builds the not-sent errors carried by a refused order, cancel or close, each naming the account
 * the adapter now trades on.
 */
#include "broker/account_refusals.h"

#include <fmt/format.h>

namespace quendrix {

CoreError switching_refusal(std::string_view account_id) {
  return CoreError::not_sent(fmt::format("Switching to {} — wait", account_id));
}

CoreError moved_account_refusal(std::string_view account_id) {
  return CoreError::not_sent(
      fmt::format("The platform now trades on {} — nothing sent; check the header", account_id));
}

}  // namespace quendrix

/*
 * Builds an account entry from its id alone: the currency is fixed to USD, and the account is
 * paper when the id begins "DU".
 */
#include "ibkr/reads/account_info.h"

#include <string>

namespace quendrix::ibkr {

AccountInfo account_info_from_ibkr(std::string_view account_id) {
  AccountInfo info;
  info.id = std::string(account_id);
  info.accountCode = info.id;
  info.currency = "USD";
  info.paperMoney = account_id.starts_with("DU");
  return info;
}

}  // namespace quendrix::ibkr

#pragma once

#include <string_view>

#include "records/account.h"

namespace quendrix::ibkr {

// The account entry of an IBKR account id: paper when it starts with "DU".
AccountInfo account_info_from_ibkr(std::string_view account_id);

}  // namespace quendrix::ibkr

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tws/account_data.h"
#include "tws/contract.h"
#include "tws/error_notice.h"
#include "tws/execution.h"
#include "tws/order.h"

namespace quendrix::tws {

// As TWS sent it: order ids are 32-bit, but TWS may send any integer.
struct NextValidId {
  std::int64_t order_id = 0;
  friend bool operator==(const NextValidId&, const NextValidId&) = default;
};
struct ManagedAccounts {
  std::string accounts;  // TWS's comma-separated text
  friend bool operator==(const ManagedAccounts&, const ManagedAccounts&) = default;
};
struct OpenOrderEnd {
  friend bool operator==(const OpenOrderEnd&, const OpenOrderEnd&) = default;
};
// TWS's clock, in seconds since 1970.
struct CurrentTime {
  std::int64_t time = 0;
  friend bool operator==(const CurrentTime&, const CurrentTime&) = default;
};
struct PositionEnd {
  friend bool operator==(const PositionEnd&, const PositionEnd&) = default;
};
struct ContractDetailsReply {
  std::int32_t request_id = 0;
  ContractDetails details;
  friend bool operator==(const ContractDetailsReply&, const ContractDetailsReply&) = default;
};
struct ContractDetailsEnd {
  std::int32_t request_id = 0;
  friend bool operator==(const ContractDetailsEnd&, const ContractDetailsEnd&) = default;
};
struct AccountSummaryEnd {
  std::int32_t request_id = 0;
  friend bool operator==(const AccountSummaryEnd&, const AccountSummaryEnd&) = default;
};
struct SymbolSamples {
  std::int32_t request_id = 0;
  std::vector<ContractDescription> descriptions;
  friend bool operator==(const SymbolSamples&, const SymbolSamples&) = default;
};
// A kind of message this client has no use for.
struct OtherMessage {
  int message_id = 0;
  friend bool operator==(const OtherMessage&, const OtherMessage&) = default;
};
// A message of a kind the client reads that did not parse. `id` is the
// request or order id it carried when that much could be read.
struct Undecodable {
  int message_id = 0;
  std::optional<std::int32_t> id;
  std::string reason;
  friend bool operator==(const Undecodable&, const Undecodable&) = default;
};

using Incoming =
    std::variant<NextValidId, ManagedAccounts, ErrorNotice, OpenOrder, OrderStatus, OpenOrderEnd,
                 ContractDetailsReply, ContractDetailsEnd, PositionRow, PositionEnd,
                 AccountSummaryRow, AccountSummaryEnd, SymbolSamples, PnlUpdate, ExecDetails,
                 CommissionReport, CurrentTime, OtherMessage, Undecodable>;

// Decodes one frame's payload as a server of `server_version` writes it.
// Never fails: what cannot be read comes back as Undecodable.
Incoming decode_message(std::string_view payload, int server_version);

}  // namespace quendrix::tws

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tws/account_data.h"
#include "tws/contract.h"
#include "tws/error_notice.h"
#include "tws/execution.h"
#include "tws/order.h"

namespace quendrix::testing::fake_tws {

// The optional field groups of an openOrder message, so tests can send
// orders that carry them the way TWS does.
struct OpenOrderGroups {
  std::string algo_strategy;  // with algo_params when not empty
  std::vector<std::pair<std::string, std::string>> algo_params;
  bool delta_neutral_order = false;     // a delta-neutral order type and its 8 fields
  bool delta_neutral_contract = false;  // the delta-neutral contract triple
  bool scale = false;                   // a scale increment and its 7 fields
  std::string hedge_type;               // with a hedge parameter when not empty
  int combo_legs = 0;
  int order_combo_leg_prices = 0;
  int smart_combo_routing_params = 0;
  std::vector<int> condition_types;  // 1 price, 3 time, 4 margin, 5 execution, 6 volume, 7 change
};

// Writes the messages TWS sends, framed, as a server of `server_version`
// writes them.
namespace write {

std::string server_hello(int server_version, std::string_view connection_time);
// Any integer: TWS's ids are 32-bit, a broken TWS's need not be.
std::string next_valid_id(std::int64_t order_id);
std::string managed_accounts(std::string_view accounts);
std::string error(int server_version, const tws::ErrorNotice& notice);
// The same with its text sent as it is, control characters included, as a
// broken or hostile TWS may send it (the field writer refuses them).
std::string error_with_raw_text(int server_version, const tws::ErrorNotice& notice);
std::string open_order(int server_version, const tws::OpenOrder& order,
                       const OpenOrderGroups& groups = {});
std::string open_order_end();
std::string order_status(int server_version, const tws::OrderStatus& status);
std::string position(const tws::PositionRow& row);
std::string position_end();
// currentTime: TWS's clock in seconds since 1970.
std::string current_time(std::int64_t seconds);
std::string account_summary(const tws::AccountSummaryRow& row);
std::string account_summary_end(std::int32_t request_id);
std::string pnl(int server_version, const tws::PnlUpdate& update);
std::string symbol_samples(int server_version, std::int32_t request_id,
                           const std::vector<tws::ContractDescription>& descriptions);
std::string contract_details(int server_version, std::int32_t request_id,
                             const tws::ContractDetails& details);
std::string contract_details_end(std::int32_t request_id);
std::string exec_details(int server_version, const tws::ExecDetails& details);
std::string commission_report(const tws::CommissionReport& report);

// The payload of the frame (no length prefix) of a whole message given as
// fields; for hand-made messages in tests.
std::string fields(const std::vector<std::string>& values);

}  // namespace write

}  // namespace quendrix::testing::fake_tws

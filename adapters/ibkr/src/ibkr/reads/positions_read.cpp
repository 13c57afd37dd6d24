/*
 * Reads all position rows from TWS, keeps the non-zero ones of one account as Position records,
 * and notes which of them are not stocks. The read stops at the end of the answer, at the deadline
 * or at the read bound, whichever comes first. It stops earlier when given_up reports that the
 * read is no longer wanted. The result keeps how the read ended.
 */
#include "ibkr/reads/positions_read.h"

#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "diagnostics.h"

namespace quendrix::ibkr {

Position position_from_row(const tws::PositionRow& row) {
  const std::string con_id = std::to_string(row.contract.con_id);
  Position position;
  // The uid joins the account and the contract id; for example, account A with con_id 8 gives
  // "A-8".
  position.uid = fmt::format("{}-{}", row.account, con_id);
  position.accountId = row.account;
  position.symbol = row.contract.symbol;
  position.positionKey = PositionKey{con_id, row.contract.symbol};
  position.quantity = row.position;
  // cost is the absolute value of quantity times average cost: -10 at 25.0 gives 250.
  position.cost = std::fabs(row.position * row.avg_cost);
  position.costBasis = row.avg_cost;
  return position;
}

PositionsRead read_positions(tws::Client& client, std::string_view account, const Timings& timings,
                             std::chrono::steady_clock::time_point deadline,
                             const ReadGivenUp& given_up) {
  PositionsRead read;
  // The bound covers the wait for an earlier read too.
  deadline = read_deadline(timings.read_bound, deadline);
  auto stream = client.positions(deadline, timings.max_rows_per_read);
  if (!stream) {
    diagnostic("[ibkr] failed to fetch positions: {}", stream.error().text());
    static_cast<ReadEnd&>(read) = end_of_refusal(stream.error());
    return read;
  }
  const auto take = [&](const tws::PositionRow& row) {
    // NaN differs from 0 and is kept, as TWS sent it.
    if (row.account == account && row.position != 0.0) {
      read.positions.push_back(position_from_row(row));
      const auto& id = read.positions.back().positionKey->instrumentId;
      if (auto kind = non_stock_kind(*id, row.contract.sec_type)) {
        read.non_stock.push_back(std::move(*kind));
      }
    }
  };
  // An empty given_up selects the plain read, which is never checked for stopping.
  static_cast<ReadEnd&>(read) =
      given_up ? read_until_end_or_stop(*stream, deadline, timings.switch_check, given_up,
                                        "positions", take)
               : read_until_end(*stream, deadline, "positions", take);
  return read;
}

std::vector<Position> fetch_positions(tws::Client& client, std::string_view account,
                                      const Timings& timings) {
  return read_positions(client, account, timings).positions;
}

}  // namespace quendrix::ibkr

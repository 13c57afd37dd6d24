#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ibkr/broker/contract_kinds.h"
#include "ibkr/connect_ibkr.h"
#include "ibkr/reads/read_outcome.h"
#include "records/position.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// One position row as the shared record.
Position position_from_row(const tws::PositionRow& row);

struct PositionsRead : ReadEnd {
  std::vector<Position> positions;
  // The positions that are not stocks, by their instrument id.
  std::vector<RowKind> non_stock;
};

// Whether a read under way is no longer wanted.
using ReadGivenUp = std::function<bool()>;

// The non-zero positions of one account, and how the read ended, within the
// read bound and by `deadline`; `given_up`, when set, is asked every
// switch_check and ends the read early. A refused request writes "[ibkr]
// failed to fetch positions: {}".
PositionsRead read_positions(
    tws::Client& client, std::string_view account, const Timings& timings,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max(),
    const ReadGivenUp& given_up = {});

// As read_positions, for callers that take whatever was read.
std::vector<Position> fetch_positions(tws::Client& client, std::string_view account,
                                      const Timings& timings);

}  // namespace quendrix::ibkr

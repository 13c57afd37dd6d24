/*
 * Registers a reqPositions answer of two fixed future positions, MES on CME and QM on NYMEX, for
 * the first managed account. The answer ends with the end marker and swaps the order of the two
 * rows each time it runs. A shared counter keeps the parity across calls, and across every copy of
 * the handler.
 */
#include "positions_reorder.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tws/message_ids.h"
#include "tws_message_writer.h"
#include "tws_order_builders.h"

namespace quendrix::testing::fake_tws {

void answer_positions_reordering(FakeTwsServer& server) {
  const std::string accounts = server.options().managed_accounts;
  const std::string account = accounts.substr(0, accounts.find(','));
  const auto future = [](std::int64_t con_id, std::string symbol, std::string exchange) {
    return contract_of({.con_id = con_id,
                        .symbol = symbol,
                        .sec_type = "FUT",
                        .exchange = std::move(exchange),
                        .currency = "USD",
                        .local_symbol = symbol});
  };
  const std::vector<tws::PositionRow> rows = {
      {account, future(551601503, "MES", "CME"), 2, 5012.25},
      {account, future(577421487, "QM", "NYMEX"), -1, 78.35}};
  auto answers = std::make_shared<std::atomic<int>>(0);
  server.on(tws::out::kReqPositions, [rows, answers](const Request&, Peer& peer) {
    // fetch_add returns the count before this answer. It is 0 on the first answer, so MES comes
    // first, and 1 on the second, so QM comes first.
    const bool swapped = answers->fetch_add(1) % 2 == 1;
    peer.send(write::position(rows[swapped ? 1 : 0]));
    peer.send(write::position(rows[swapped ? 0 : 1]));
    peer.send(write::position_end());
  });
}

}  // namespace quendrix::testing::fake_tws

#include "ibkr/reads/account_reads.h"

#include <utility>

#include "ibkr/reads/account_summary.h"

namespace quendrix::ibkr {
namespace {

// A cut read that gave nothing says nothing about the list.
template <class Read, class List>
bool worth_showing(const Read& read, const List& list) {
  return read.outcome == ReadOutcome::Complete || !list.empty();
}

}  // namespace

AccountReads read_account(tws::Client& client, const std::string& account, const Timings& timings) {
  PositionsRead positions = read_positions(client, account, timings);
  OpenOrdersRead orders = read_open_orders(client, account, timings);
  return AccountReads{account, std::move(positions), std::move(orders),
                      fetch_account_summary(client, account, timings)};
}

std::vector<StateEvent> account_read_events(AccountReads reads) {
  std::vector<StateEvent> events;
  if (worth_showing(reads.positions, reads.positions.positions)) {
    events.emplace_back(StateEvent::Positions{reads.account, std::move(reads.positions.positions)});
  }
  if (worth_showing(reads.orders, reads.orders.orders)) {
    events.emplace_back(StateEvent::Orders{reads.account, std::move(reads.orders.orders)});
  }
  if (reads.summary) {
    events.emplace_back(StateEvent::AccountMetrics{std::move(*reads.summary), reads.account});
  }
  return events;
}

}  // namespace quendrix::ibkr

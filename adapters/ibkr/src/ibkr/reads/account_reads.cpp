/*
 * Reads one account's positions and then its open orders into an AccountLists, notes which rows
 * are not stocks, and turns the lists into state events. Each read ends within the timings' read
 * bound, and the open-orders read is given no deadline beyond that. A list becomes an event only
 * when its read completed or gave rows. A read that was cut off and came back empty therefore
 * never replaces what the state already shows.
 */
#include "ibkr/reads/account_reads.h"

#include <utility>

namespace quendrix::ibkr {
namespace {

// A cut read that gave nothing says nothing about the list.
template <class Read, class List>
bool worth_showing(const Read& read, const List& list) {
  return read.outcome == ReadOutcome::Complete || !list.empty();
}

}  // namespace

AccountLists read_account_lists(tws::Client& client, const std::string& account,
                                const Timings& timings, std::int32_t own_client_id) {
  PositionsRead positions = read_positions(client, account, timings);
  return AccountLists{
      account, std::move(positions),
      read_open_orders(client, account, timings, std::chrono::steady_clock::time_point::max(),
                       own_client_id)};
}

void note_row_kinds(ContractKinds& kinds, const AccountLists& lists) {
  kinds.note_positions(lists.positions.non_stock);
  kinds.note_orders(lists.orders.non_stock);
}

std::vector<StateEvent> account_list_events(AccountLists lists) {
  std::vector<StateEvent> events;
  if (worth_showing(lists.positions, lists.positions.positions)) {
    events.emplace_back(StateEvent::Positions{lists.account, std::move(lists.positions.positions)});
  }
  if (worth_showing(lists.orders, lists.orders.orders)) {
    events.emplace_back(StateEvent::Orders{lists.account, std::move(lists.orders.orders)});
  }
  return events;
}

}  // namespace quendrix::ibkr

/*
 * Records the security type of position and order rows in two maps, each keyed by instrument id or
 * order key. A later row overwrites the type of an earlier one with the same key. One mutex guards
 * both maps for writers and readers.
 */
#include "ibkr/broker/contract_kinds.h"

namespace quendrix::ibkr {

void ContractKinds::note_positions(const std::vector<RowKind>& kinds) {
  // An empty batch returns before taking the lock.
  if (kinds.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [key, type] : kinds) positions_.insert_or_assign(key, type);
}

void ContractKinds::note_orders(const std::vector<RowKind>& kinds) {
  if (kinds.empty()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [key, type] : kinds) orders_.insert_or_assign(key, type);
}

// Returns the type by value, so callers hold no reference into the map once the lock is released.
std::optional<std::string> ContractKinds::find(const Kinds& kinds, std::string_view key) {
  const auto found = kinds.find(std::string(key));
  if (found == kinds.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> ContractKinds::position_type(std::string_view instrument_id) const {
  std::lock_guard lock(mutex_);
  return find(positions_, instrument_id);
}

std::optional<std::string> ContractKinds::order_type(std::string_view order_key) const {
  std::lock_guard lock(mutex_);
  return find(orders_, order_key);
}

// Blank and "STK" types yield no entry, so only non-stock rows are recorded and a missing lookup
// means stock or unknown.
std::optional<RowKind> non_stock_kind(std::string key, const std::string& sec_type) {
  if (sec_type.empty() || sec_type == "STK") return std::nullopt;
  return RowKind{std::move(key), sec_type};
}

}  // namespace quendrix::ibkr

/*
 * Maps each instrument id to the lowest slot holding it in first_. Only for ids held more than
 * once, it keeps their other slots in a sorted set in further_. Every slot in further_[id] stays
 * above first_[id], so first is one lookup, and remove can promote the set's smallest.
 */
#include "state/instrument_id_index.h"

#include <algorithm>

namespace quendrix {

void InstrumentIdIndex::add(const std::string& id, std::size_t slot) {
  const auto [at, added] = first_.try_emplace(id, slot);
  if (added || at->second == slot) return;
  // The lower slot stays first; the other waits in the further ones.
  further_[id].insert(std::max(at->second, slot));
  at->second = std::min(at->second, slot);
}

void InstrumentIdIndex::remove(const std::string& id, std::size_t slot) {
  const auto at = first_.find(id);
  if (at == first_.end()) return;
  const auto more = further_.find(id);
  if (at->second != slot) {
    if (more != further_.end() && more->second.erase(slot) > 0 && more->second.empty()) {
      further_.erase(more);
    }
    return;
  }
  if (more == further_.end()) {
    first_.erase(at);
    return;
  }
  // The smallest further slot becomes first: for example, slots {3, 7, 9} minus 3 leave 7 first
  // and {9} further.
  at->second = *more->second.begin();
  more->second.erase(more->second.begin());
  if (more->second.empty()) further_.erase(more);
}

std::optional<std::size_t> InstrumentIdIndex::first(const std::string& id) const {
  const auto at = first_.find(id);
  if (at == first_.end()) return std::nullopt;
  return at->second;
}

void InstrumentIdIndex::clear() {
  first_.clear();
  further_.clear();
}

}  // namespace quendrix

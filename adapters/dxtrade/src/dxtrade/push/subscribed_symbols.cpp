/*
 * Keeps the subscribed set under one mutex; the version rises by one only when an add brings a
 * symbol that was not held before.
 */
#include "dxtrade/push/subscribed_symbols.h"

namespace quendrix::dxtrade {

void SubscribedSymbols::add(const std::vector<std::string>& symbols) {
  std::lock_guard lock(mutex_);
  bool added = false;
  for (const std::string& symbol : symbols) added = symbols_.insert(symbol).second || added;
  if (added) version_.fetch_add(1, std::memory_order_release);
}

bool SubscribedSymbols::contains(const std::string& symbol) const {
  std::lock_guard lock(mutex_);
  return symbols_.contains(symbol);
}

}  // namespace quendrix::dxtrade

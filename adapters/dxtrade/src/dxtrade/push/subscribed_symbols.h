#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace quendrix::dxtrade {

// The symbols the terminal asked quotes of. Its store keeps their quotes
// beyond its bound on symbols, so the push reader never lets one of them
// fold away while it waits. The broker adds, the reader asks; any thread.
class SubscribedSymbols {
 public:
  void add(const std::vector<std::string>& symbols);
  bool contains(const std::string& symbol) const;
  // Changes with every add that brings a new symbol, so that a reader knows
  // when what it counted may have changed.
  std::uint64_t version() const { return version_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> symbols_;
  std::atomic<std::uint64_t> version_{0};
};

}  // namespace quendrix::dxtrade

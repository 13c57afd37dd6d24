#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quendrix {

// Market figures of one symbol; an update overwrites only the figures it holds.
struct Quote {
  std::optional<double> bid{};
  std::optional<double> ask{};
  std::optional<double> last{};
  std::optional<std::int64_t> time{};
  std::string symbol{};

  friend bool operator==(const Quote&, const Quote&) = default;
};

// Overwrites the figures of `stored` that `update` holds; the symbol stays.
inline void merge_figures(Quote& stored, const Quote& update) {
  if (update.bid) stored.bid = update.bid;
  if (update.ask) stored.ask = update.ask;
  if (update.last) stored.last = update.last;
  if (update.time) stored.time = update.time;
}

}  // namespace quendrix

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

}  // namespace quendrix

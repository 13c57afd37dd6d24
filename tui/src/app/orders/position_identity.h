#pragma once

#include <optional>
#include <string>

#include "records/position.h"

namespace quendrix {

// What tells one position from another, the most specific the broker gave:
// its key, else its uid, else its symbol. Only one member is set.
struct PositionIdentity {
  std::optional<PositionKey> key{};
  std::optional<std::string> uid{};
  std::optional<std::string> symbol{};

  friend bool operator==(const PositionIdentity&, const PositionIdentity&) = default;
};

PositionIdentity position_identity(const Position& position);

// True when `position` is the one `identity` names; builds nothing.
bool has_identity(const Position& position, const PositionIdentity& identity);

}  // namespace quendrix

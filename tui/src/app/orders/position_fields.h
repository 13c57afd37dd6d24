#pragma once

#include <optional>
#include <string>

#include "records/position.h"

namespace quendrix {

// The id a close request names: the position's uid, else its position code,
// else the empty text.
inline std::string position_id(const Position& position) {
  if (position.uid) return *position.uid;
  if (position.positionKey && position.positionKey->positionCode) {
    return *position.positionKey->positionCode;
  }
  return {};
}

// The position's symbol, else its position code; none without either.
inline std::optional<std::string> position_symbol(const Position& position) {
  if (position.symbol) return position.symbol;
  if (position.positionKey) return position.positionKey->positionCode;
  return std::nullopt;
}

}  // namespace quendrix

/*
 * Builds a position's identity from its most specific field and tests positions against one.
 * has_identity follows the same precedence, so a keyed position only ever matches a key identity.
 */
#include "app/orders/position_identity.h"

namespace quendrix {

PositionIdentity position_identity(const Position& position) {
  if (position.positionKey) return {.key = position.positionKey};
  if (position.uid) return {.uid = position.uid};
  return {.symbol = position.symbol};
}

bool has_identity(const Position& position, const PositionIdentity& identity) {
  if (identity.key) return position.positionKey == identity.key;
  // A keyed position would have built a key identity, so it cannot match a uid or symbol identity.
  if (position.positionKey) return false;
  if (identity.uid) return position.uid == identity.uid;
  return !position.uid && position.symbol == identity.symbol;
}

}  // namespace quendrix

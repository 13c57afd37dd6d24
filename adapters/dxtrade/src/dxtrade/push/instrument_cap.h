#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>

#include "state/app_state.h"
#include "state/state_event.h"

namespace quendrix::dxtrade {

// The instrument symbols handed to the terminal, up to as many as its store
// keeps. An instrument of a further symbol would be dropped there unless a
// position names it by id, so it goes before it waits.
class InstrumentCap {
 public:
  // `start` is the store the terminal begins with.
  InstrumentCap(std::size_t most_symbols, const AppState& start);

  // Notes the ids positions name their instrument by, and takes out of an
  // instruments list those the store would drop.
  void fold_away(StateEvent& event);

 private:
  void note_needed(const std::vector<Position>& positions);

  std::size_t most_symbols_;
  std::unordered_set<std::optional<std::string>> symbols_;
  // Every id a position without a symbol named: the store takes those
  // instruments past its bound.
  std::unordered_set<std::string> needed_ids_;
};

}  // namespace quendrix::dxtrade

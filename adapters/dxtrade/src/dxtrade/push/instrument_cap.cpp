/*
 * Keeps the set of instrument symbols already handed on, seeded from the starting store, and trims
 * each instruments list against it. A known symbol passes, and a new one passes while the set has
 * room. Past the bound, an instrument passes only if its id was named by a position without a
 * symbol. Positions events are not changed; they only add to those needed ids.
 */
#include "dxtrade/push/instrument_cap.h"

#include <algorithm>
#include <variant>

namespace quendrix::dxtrade {

InstrumentCap::InstrumentCap(std::size_t most_symbols, const AppState& start)
    : most_symbols_(most_symbols) {
  for (const Instrument& instrument : start.instruments) symbols_.insert(instrument.symbol);
  note_needed(start.positions);
  for (const auto& [account, positions] : start.buffered_positions.lists()) note_needed(positions);
}

void InstrumentCap::note_needed(const std::vector<Position>& positions) {
  for (const Position& position : positions) {
    if (!position.symbol && position.positionKey && position.positionKey->instrumentId)
      needed_ids_.insert(*position.positionKey->instrumentId);
  }
}

void InstrumentCap::fold_away(StateEvent& event) {
  if (const auto* positions = std::get_if<StateEvent::Positions>(&event.payload)) {
    note_needed(positions->positions);
    return;
  }
  auto* list = std::get_if<StateEvent::Instruments>(&event.payload);
  if (list == nullptr) return;
  const auto dropped = [&](const Instrument& instrument) {
    if (symbols_.contains(instrument.symbol)) return false;
    if (symbols_.size() < most_symbols_) {
      symbols_.insert(instrument.symbol);
      return false;
    }
    // Example: with most_symbols 2 and symbols A and B known, a new C is dropped unless its id is
    // among the needed ids.
    if (!instrument.id || !needed_ids_.contains(*instrument.id)) return true;
    symbols_.insert(instrument.symbol);
    return false;
  };
  auto& instruments = list->instruments;
  instruments.erase(std::remove_if(instruments.begin(), instruments.end(), dropped),
                    instruments.end());
}

}  // namespace quendrix::dxtrade

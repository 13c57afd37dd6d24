#include "state/instrument_slots.h"

#include <algorithm>
#include <utility>

namespace quendrix {

bool InstrumentSlots::put(std::vector<Instrument>& list, Instrument instrument, bool may_append) {
  if (!matches(list)) rebuild(list);
  const auto slot = slots_.find(instrument.symbol);
  if (slot == slots_.end()) {
    if (!may_append) return false;
    slots_.emplace(instrument.symbol, list.size());
    list.emplace_back();
    place(list, list.size() - 1, std::move(instrument));
  } else if (slot->second < list.size() && list[slot->second].symbol == instrument.symbol) {
    place(list, slot->second, std::move(instrument));
  } else {
    // The list was replaced with one of the same length: index it anew.
    rebuild(list);
    return put(list, std::move(instrument), may_append);
  }
  return true;
}

const Instrument* InstrumentSlots::first_with_id(const std::vector<Instrument>& list,
                                                 const std::string& id) {
  if (!matches(list)) rebuild(list);
  auto slot = ids_.first(id);
  if (slot && (*slot >= list.size() || list[*slot].id != id)) {
    // The list was replaced with one of the same length.
    rebuild(list);
    slot = ids_.first(id);
  }
  return slot ? &list[*slot] : nullptr;
}

// Writes `instrument` over the entry at `slot`, moving the slot from the old
// entry's id to the new one's.
void InstrumentSlots::place(std::vector<Instrument>& list, std::size_t slot,
                            Instrument instrument) {
  Instrument& entry = list[slot];
  if (entry.id != instrument.id) {
    if (entry.id) ids_.remove(*entry.id, slot);
    if (instrument.id) ids_.add(*instrument.id, slot);
  }
  entry = std::move(instrument);
}

const Instrument* InstrumentSlots::find(const std::vector<Instrument>& list,
                                        std::string_view symbol) const {
  if (matches(list)) {
    const auto slot = slots_.find(std::optional<std::string>(symbol));
    if (slot == slots_.end()) return nullptr;
    if (slot->second < list.size() && list[slot->second].symbol == symbol)
      return &list[slot->second];
  }
  const auto found =
      std::ranges::find(list, std::optional<std::string>(symbol), &Instrument::symbol);
  return found == list.end() ? nullptr : &*found;
}

// One slot per entry, as the list holds one entry per symbol value.
bool InstrumentSlots::matches(const std::vector<Instrument>& list) const {
  return slots_.size() == list.size();
}

// The first entry per symbol value, as a scan from the front would find it.
void InstrumentSlots::rebuild(const std::vector<Instrument>& list) {
  slots_.clear();
  slots_.reserve(list.size());
  ids_.clear();
  ids_.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    slots_.try_emplace(list[i].symbol, i);
    if (list[i].id) ids_.add(*list[i].id, i);
  }
}

}  // namespace quendrix

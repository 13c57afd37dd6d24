#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/instrument.h"
#include "state/instrument_id_index.h"

namespace quendrix {

// Where each symbol value and each id sits in a list of instruments holding
// at most one entry per symbol value, kept up to date as instruments arrive,
// so that taking or finding one instrument costs the same however many are
// held. It is derived from the list: two indexes always compare equal, and a
// list whose length changed behind its back is indexed anew before use.
class InstrumentSlots {
 public:
  // Puts `instrument` into `list`: over the entry with its symbol value, or
  // at the end when the value is new and `may_append`. False when it was
  // dropped (new, and not to be appended).
  bool put(std::vector<Instrument>& list, Instrument instrument, bool may_append = true);

  // The first entry of `list` with this id, as a scan from the front would
  // find it; nullptr when none has it.
  const Instrument* first_with_id(const std::vector<Instrument>& list, const std::string& id);
  // The entry of `list` with this symbol, if any; a scan when the index no
  // longer matches the list.
  const Instrument* find(const std::vector<Instrument>& list, std::string_view symbol) const;

  friend bool operator==(const InstrumentSlots&, const InstrumentSlots&) { return true; }

 private:
  bool matches(const std::vector<Instrument>& list) const;
  void rebuild(const std::vector<Instrument>& list);
  void place(std::vector<Instrument>& list, std::size_t slot, Instrument instrument);

  std::unordered_map<std::optional<std::string>, std::size_t> slots_;
  InstrumentIdIndex ids_;
};

}  // namespace quendrix

#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace quendrix {

// The slots of a list of instruments that hold each instrument id, so that
// the first of them is found without a scan. Ids are nearly always unique:
// only an id held more than once keeps a set of its further slots.
class InstrumentIdIndex {
 public:
  void add(const std::string& id, std::size_t slot);
  void remove(const std::string& id, std::size_t slot);
  // The lowest slot holding `id`.
  std::optional<std::size_t> first(const std::string& id) const;
  void clear();
  void reserve(std::size_t ids) { first_.reserve(ids); }

 private:
  std::unordered_map<std::string, std::size_t> first_;
  std::unordered_map<std::string, std::set<std::size_t>> further_;
};

}  // namespace quendrix

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

namespace quendrix::sync {

// What a sender could not hand over yet while its channel was full, oldest
// first, so that it can go on taking input instead of waiting. A value given
// under a key waits once: later values under that key fold into it where it
// waits, so a storm of updates to a few keys holds one entry per key. Values
// given without a key wait in order, each on its own.
template <class Key, class Value, class Hash = std::hash<Key>>
class FoldingBacklog {
 public:
  void add(Value value) { entries_.push_back(Entry{std::nullopt, std::move(value)}); }

  // Folds `value` into the one waiting under `key` with fold(waiting, value),
  // or adds it at the end under `key` when none waits. True when it folded.
  template <class Fold>
  bool fold(const Key& key, Value value, Fold&& fold) {
    const auto found = positions_.find(key);
    if (found != positions_.end()) {
      std::forward<Fold>(fold)(entries_[found->second - taken_].value, std::move(value));
      return true;
    }
    positions_.emplace(key, taken_ + entries_.size());
    entries_.push_back(Entry{key, std::move(value)});
    return false;
  }

  // Values given from now on never fold into one that waits already: what
  // was given before this point stays before it.
  void seal() { positions_.clear(); }

  // Whether a value given under `key` now would fold.
  bool waits(const Key& key) const { return positions_.contains(key); }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // The oldest value, left in place: a send that fails hands it back here.
  Value& oldest() { return entries_.front().value; }
  // Whether the oldest value waits under a key.
  bool oldest_is_keyed() const { return entries_.front().key.has_value(); }

  void drop_oldest() {
    const Entry& front = entries_.front();
    if (front.key) {
      const auto found = positions_.find(*front.key);
      if (found != positions_.end() && found->second == taken_) positions_.erase(found);
    }
    entries_.pop_front();
    ++taken_;
  }

 private:
  struct Entry {
    std::optional<Key> key;
    Value value;
  };

  std::deque<Entry> entries_;
  // Where each key that still folds waits, counted from the first entry ever
  // added, so that taking the oldest moves none of them.
  std::unordered_map<Key, std::size_t, Hash> positions_;
  std::size_t taken_ = 0;
};

}  // namespace quendrix::sync

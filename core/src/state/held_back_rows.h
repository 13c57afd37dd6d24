#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quendrix {

// How much one HeldBackRows may hold.
struct HeldBackBounds {
  std::size_t accounts = 0;
  // Over every account together.
  std::size_t rows = 0;
};

// Rows of one kind (orders or positions) that name an account while no
// account is current, held per account until an account list makes one of
// them current. A platform may push them for any number of accounts: an
// account already held always gets its new list, cut to the rows the others
// leave room for; an account past the bound on accounts gets none.
template <class Row>
class HeldBackRows {
 public:
  using Lists = std::unordered_map<std::string, std::vector<Row>>;

  // Holds `rows` for `account` in place of what was held for it. False when
  // a bound left rows out.
  bool put(const std::string& account, std::vector<Row> rows, const HeldBackBounds& bounds) {
    return add_to(account, bounds, [&](std::vector<Row>& list, std::size_t max_rows) {
      const bool whole = rows.size() <= max_rows;
      if (!whole) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(max_rows), rows.end());
        // The room of the rows left out would stay held otherwise.
        rows.shrink_to_fit();
      }
      list = std::move(rows);
      return whole;
    });
  }

  // Lets `add(list, max_rows)` change the list held for `account` (begun
  // empty when there is room for one more account), leaving it no longer
  // than max_rows; `add` answers whether it took every row it was given.
  // False when a bound left rows out.
  template <class Add>
  bool add_to(const std::string& account, const HeldBackBounds& bounds, Add&& add) {
    auto held = lists_.find(account);
    if (held == lists_.end()) {
      if (lists_.size() >= bounds.accounts) return false;
      held = lists_.try_emplace(account).first;
    }
    std::vector<Row>& list = held->second;
    const std::size_t others = rows_ - list.size();
    const std::size_t max_rows = bounds.rows > others ? bounds.rows - others : 0;
    const bool whole = std::forward<Add>(add)(list, max_rows);
    rows_ = others + list.size();
    return whole;
  }

  // Takes out what is held for `account`.
  std::optional<std::vector<Row>> take(const std::string& account) {
    auto held = lists_.extract(account);
    if (!held) return std::nullopt;
    rows_ -= held.mapped().size();
    return std::move(held.mapped());
  }

  void clear() {
    lists_.clear();
    rows_ = 0;
  }

  bool empty() const { return lists_.empty(); }
  const Lists& lists() const { return lists_; }
  // Rows held, over every account.
  std::size_t rows() const { return rows_; }

  friend bool operator==(const HeldBackRows&, const HeldBackRows&) = default;

 private:
  Lists lists_;
  std::size_t rows_ = 0;
};

}  // namespace quendrix

#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quendrix::ibkr {

// A row's key and the TWS security type of its contract ("FUT", "OPT", ...).
using RowKind = std::pair<std::string, std::string>;

// The security types of the rows the adapter listed that are not stocks:
// positions by their instrument id (the contract id), orders by their key.
// Safe to use from any thread.
class ContractKinds {
 public:
  void note_positions(const std::vector<RowKind>& kinds);
  void note_orders(const std::vector<RowKind>& kinds);
  // The security type of a non-stock row; none for a stock or a row not listed.
  std::optional<std::string> position_type(std::string_view instrument_id) const;
  std::optional<std::string> order_type(std::string_view order_key) const;

 private:
  using Kinds = std::unordered_map<std::string, std::string>;
  static std::optional<std::string> find(const Kinds& kinds, std::string_view key);

  mutable std::mutex mutex_;
  Kinds positions_;
  Kinds orders_;
};

// The row kind of a contract that is not a stock; none for a stock (or a
// contract whose type TWS left unset).
std::optional<RowKind> non_stock_kind(std::string key, const std::string& sec_type);

}  // namespace quendrix::ibkr

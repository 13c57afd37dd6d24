#pragma once

#include <optional>
#include <string>

namespace quendrix {

// One hit of a symbol search.
struct SymbolSuggestion {
  std::optional<std::string> id{};
  std::optional<std::string> name{};
  std::optional<std::string> description{};
  std::optional<std::string> type{};

  friend bool operator==(const SymbolSuggestion&, const SymbolSuggestion&) = default;
};

}  // namespace quendrix

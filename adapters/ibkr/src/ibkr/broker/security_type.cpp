/*
 * Maps TWS security type codes to display names and to refusal phrases by linear scans of two
 * fixed tables, with exact, case-sensitive matching.
 */
#include "ibkr/broker/security_type.h"

#include <array>
#include <utility>

namespace quendrix::ibkr {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypeNames{{
    {"STK", "Stock"},
    {"OPT", "Option"},
    {"FUT", "Future"},
    {"IND", "Index"},
    {"FOP", "FuturesOption"},
    {"CASH", "ForexPair"},
    {"BAG", "Spread"},
    {"WAR", "Warrant"},
    {"BOND", "Bond"},
    {"CMDTY", "Commodity"},
    {"NEWS", "News"},
    {"FUND", "MutualFund"},
    {"CRYPTO", "Crypto"},
    {"CFD", "CFD"},
}};

// This table has no NEWS entry, so "NEWS" gives "a NEWS contract".
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypePhrases{{
    {"STK", "a stock"},
    {"OPT", "an option"},
    {"FUT", "a future"},
    {"IND", "an index"},
    {"FOP", "a futures option"},
    {"CASH", "a forex pair"},
    {"BAG", "a spread"},
    {"WAR", "a warrant"},
    {"BOND", "a bond"},
    {"CMDTY", "a commodity"},
    {"FUND", "a mutual fund"},
    {"CRYPTO", "a crypto currency"},
    {"CFD", "a CFD"},
}};

}  // namespace

std::string security_type_phrase(std::string_view code) {
  for (const auto& [known, phrase] : kTypePhrases) {
    if (code == known) return std::string(phrase);
  }
  // The article is always "a", so "XYZ" gives "a XYZ contract".
  return "a " + std::string(code) + " contract";
}

std::string security_type_name(std::string_view code) {
  for (const auto& [known, name] : kTypeNames) {
    if (code == known) return std::string(name);
  }
  std::string other = "Other(\"";
  for (char c : code) {
    // Escaping keeps the quotes balanced: the code X"Y gives Other("X\"Y").
    if (c == '"' || c == '\\') other.push_back('\\');
    other.push_back(c);
  }
  other += "\")";
  return other;
}

}  // namespace quendrix::ibkr

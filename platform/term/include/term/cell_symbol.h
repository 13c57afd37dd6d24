#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace quendrix::term {

// The text of one screen cell: a character with its combining marks, up to
// kCapacity bytes of UTF-8, held inside the cell so that a screen of cells is
// cleared, compared and copied as plain memory.
class CellSymbol {
 public:
  static constexpr std::size_t kCapacity = 16;

  constexpr CellSymbol() = default;
  // Cut at kCapacity bytes.
  constexpr CellSymbol(std::string_view text) { assign(text); }  // NOLINT: stands in for a text

  constexpr void assign(std::string_view text) {
    size_ = static_cast<std::uint8_t>(std::min(text.size(), kCapacity));
    std::array<char, kCapacity> bytes{};  // zeroed whole, then filled: two plain stores
    std::copy_n(text.begin(), size_, bytes.begin());
    bytes_ = bytes;
  }
  constexpr CellSymbol& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  // Adds `text` when it fits whole; false when it does not.
  constexpr bool append(std::string_view text) {
    if (size_ + text.size() > kCapacity) return false;
    std::copy_n(text.begin(), text.size(), bytes_.begin() + size_);
    size_ = static_cast<std::uint8_t>(size_ + text.size());
    return true;
  }
  constexpr void clear() { assign({}); }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT: reads as a text

  // Unused bytes are always zero, so whole-array comparison is exact.
  friend constexpr bool operator==(const CellSymbol&, const CellSymbol&) = default;
  friend constexpr bool operator==(const CellSymbol& a, std::string_view b) {
    return a.view() == b;
  }

 private:
  std::array<char, kCapacity> bytes_{};
  std::uint8_t size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CellSymbol& symbol);

}  // namespace quendrix::term

#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "term/table.h"

namespace quendrix {

// One column of a table: its header, its share of the width in percent, and
// whether it shows figures (quantities, prices, amounts, times).
struct TableColumn {
  std::string_view header;
  std::uint16_t percent = 0;
  bool figure = false;
};

// The widest figure text each column of a table has shown since the table
// last showed no rows. Kept between frames, so that a column widened for a
// long figure stays put while the rows scroll.
struct FigureWidths {
  std::vector<std::uint32_t> widest;
};

// Sizes the columns of `table`, whose rows are the ones shown, for an inner
// width of `inner_width`: figure columns first take their widest figure, left
// to right while room lasts; text columns then share what is left, up to
// their shares and in their proportions; what remains widens figure columns
// to their own shares (a wide screen thus shows the shares alone). A figure
// still wider than its column is shown as '#' across the column: cut digits
// would read as another number.
void fit_columns(term::Table& table, std::uint32_t inner_width,
                 std::span<const TableColumn> columns, FigureWidths& seen);

}  // namespace quendrix

/*
 * Sizes table columns so that figures show whole where there is room. fit_columns keeps each
 * column's widest figure in FigureWidths across frames, clearing it when the table has no rows. It
 * subtracts the column gaps and hands the rest to column_sizes, which serves figure widths, then
 * text shares, then figure shares. mark_cut_figures then turns any figure still too wide into '#'.
 * Each call rewrites the table's widths as fixed lengths.
 */
#include "app/draw/column_fit.h"

#include <algorithm>
#include <string>

#include "term/layout.h"

namespace quendrix {
namespace {

// Figures are printable ASCII, a column per byte: measured without reading
// them as characters, which would cost more than drawing them.
std::size_t cell_width(const term::Line& cell) {
  std::size_t total = 0;
  for (const term::Span& span : cell.spans) {
    const bool ascii =
        std::ranges::all_of(span.content, [](char c) { return c >= 0x20 && c < 0x7F; });
    // Only a span with non-ASCII bytes pays for span.width().
    total += ascii ? span.content.size() : span.width();
  }
  return total;
}

std::uint32_t widest_cell(const std::vector<term::Row>& rows, std::size_t column) {
  std::size_t widest = 0;
  for (const term::Row& row : rows) {
    if (column < row.cells.size()) widest = std::max(widest, cell_width(row.cells[column]));
  }
  // The width is clamped to fit in 32 bits.
  return static_cast<std::uint32_t>(std::min<std::size_t>(widest, UINT32_MAX));
}

// `total` cells split in proportion to `weights`, from rounded running sums.
std::vector<std::uint32_t> proportional(std::uint32_t total,
                                        const std::vector<std::uint32_t>& weights) {
  std::uint64_t weight_sum = 0;
  for (std::uint32_t w : weights) weight_sum += w;
  std::vector<std::uint32_t> sizes(weights.size(), 0);
  // All-zero weights give all-zero sizes and avoid a division by zero.
  if (weight_sum == 0) return sizes;
  std::uint64_t running = 0;
  std::uint64_t edge = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    running += weights[i];
    // Rounding the running sums makes the sizes add up to exactly `total`. For total 10 and
    // weights 1,1,1 the edges are 3, 7 and 10, so the sizes are 3, 4 and 3.
    const std::uint64_t next = (std::uint64_t{total} * running + weight_sum / 2) / weight_sum;
    sizes[i] = static_cast<std::uint32_t>(next - edge);
    edge = next;
  }
  return sizes;
}

// Figure columns first get the width of their widest figure, left to right
// while room lasts; then text columns share what is left up to their shares;
// then figure columns grow to their own shares.
std::vector<std::uint32_t> column_sizes(std::uint32_t available,
                                        std::span<const TableColumn> columns,
                                        const std::vector<std::uint32_t>& widest) {
  std::vector<term::Constraint> percents;
  for (const TableColumn& column : columns)
    percents.push_back(term::Constraint::percentage(column.percent));
  const std::vector<std::uint32_t> shares = term::split_sizes(available, percents);

  std::vector<std::uint32_t> sizes(columns.size(), 0);
  std::uint32_t left = available;
  auto take = [&left](std::uint32_t wanted) {
    const std::uint32_t taken = std::min(wanted, left);
    left -= taken;
    return taken;
  };
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Columns are served left to right, so an early wide figure column can leave later figure
    // columns nothing.
    if (columns[i].figure) sizes[i] = take(widest[i]);
  }
  std::vector<std::uint32_t> text_shares;
  std::uint64_t text_total = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].figure) continue;
    text_shares.push_back(shares[i]);
    text_total += shares[i];
  }
  // Text columns get at most the sum of their shares, or less if less is left, split in proportion
  // to those shares.
  const std::vector<std::uint32_t> text_sizes = proportional(
      take(static_cast<std::uint32_t>(std::min<std::uint64_t>(left, text_total))), text_shares);
  for (std::size_t i = 0, t = 0; i < columns.size(); ++i) {
    if (!columns[i].figure) sizes[i] = text_sizes[t++];
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Figure columns grow toward their share only from what text columns left over.
    if (columns[i].figure && shares[i] > sizes[i]) sizes[i] += take(shares[i] - sizes[i]);
  }
  return sizes;
}

void mark_cut_figures(std::vector<term::Row>& rows, std::span<const TableColumn> columns,
                      const std::vector<std::uint32_t>& sizes,
                      const std::vector<std::uint32_t>& widest) {
  for (term::Row& row : rows) {
    for (std::size_t i = 0; i < columns.size() && i < row.cells.size(); ++i) {
      // A column as wide as its widest figure cuts none.
      if (!columns[i].figure || sizes[i] >= widest[i]) continue;
      term::Line& cell = row.cells[i];
      if (cell_width(cell) <= sizes[i]) continue;
      const term::Style style = cell.spans.empty() ? term::Style{} : cell.spans.front().style;
      // The first span's style is kept, and the cell becomes exactly sizes[i] '#' characters.
      cell.spans.assign(1, term::Span(std::string(sizes[i], '#'), style));
    }
  }
}

}  // namespace

void fit_columns(term::Table& table, std::uint32_t inner_width,
                 std::span<const TableColumn> columns, FigureWidths& seen) {
  // A table without rows resets the remembered widths, so columns can shrink again.
  if (table.rows.empty()) seen.widest.clear();
  // Resizing keeps the widths already seen; columns added since start at zero.
  seen.widest.resize(columns.size(), 0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].figure) seen.widest[i] = std::max(seen.widest[i], widest_cell(table.rows, i));
  }
  const std::uint64_t gaps =
      std::uint64_t{table.column_spacing} * (columns.empty() ? 0 : columns.size() - 1);
  const auto available = static_cast<std::uint32_t>(gaps >= inner_width ? 0 : inner_width - gaps);
  const std::vector<std::uint32_t> sizes = column_sizes(available, columns, seen.widest);
  table.widths.clear();
  for (std::uint32_t size : sizes)
    table.widths.push_back(term::Constraint::length(static_cast<std::uint16_t>(size)));
  mark_cut_figures(table.rows, columns, sizes, seen.widest);
}

}  // namespace quendrix

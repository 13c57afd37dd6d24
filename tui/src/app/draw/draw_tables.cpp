/*
 * Draws the positions and orders tables, stacked 40/60 in the area they are given. Each table is
 * framed by table_frame, then render_visible scrolls the offset stored in App to keep the
 * selection in view, builds only the rows that fit and sizes columns with the figure widths App
 * keeps per table. Positions are indexed directly, while orders are read in order_map's row order,
 * with realized P&L refreshed from the order map before each draw. Cells of finished orders, apart
 * from P&L, drop their own styles so the row's gray shows.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/draw/column_fit.h"
#include "app/draw/draw_steps.h"
#include "app/draw/figure_forms.h"
#include "app/draw/figure_text.h"
#include "app/draw/styles.h"
#include "app/orders/position_fields.h"
#include "term/block.h"
#include "term/layout.h"
#include "term/table.h"

namespace quendrix {
namespace {

using term::Color;
using term::Constraint;
using term::Line;
using term::Row;
using term::Style;
using namespace draw_style;

// The focused table's border is cyan and the other's gray; the selected row is drawn white on
// blue.
term::Table table_frame(std::string title, bool focused, std::span<const TableColumn> columns) {
  term::Table table;
  table.block = term::Block::bordered()
                    .with_title(Line(std::move(title)))
                    .with_border_style(Style{.fg = focused ? Color::Cyan : Color::Gray});
  std::vector<Line> cells;
  for (const TableColumn& column : columns) cells.emplace_back(std::string(column.header));
  table.header = Row(std::move(cells), Style{.fg = Color::Yellow, .bold = true});
  table.highlight_style = Style{Color::White, Color::Blue, true};
  return table;
}

// Draws `table` with only the rows that fit: scrolls `offset` (the first row
// shown) to keep the selected row in view as the widget would, then formats
// just the visible rows, so a frame costs the same for ten rows as for ten
// thousand. The selected row is where its identity is now, so the highlight
// moves with it. make_rows(first, end) gives the rows of that range; the
// columns are sized for the rows shown.
template <class MakeRows>
void render_visible(term::Frame& frame, term::Rect area, term::Table table,
                    std::optional<std::size_t> selected, std::size_t& offset, std::size_t count,
                    std::span<const TableColumn> columns, FigureWidths& figures,
                    MakeRows make_rows) {
  // Only the part of `area` on screen counts, so an area past the frame's edge shows fewer rows.
  const term::Rect inner = table.block->inner(area.intersection(frame.area()));
  // One inner row goes to the header; a 12-row inner area shows 11 data rows.
  const std::size_t visible = inner.height > 0 ? inner.height - 1u : 0;
  // The new offset is written back through the reference, so scrolling persists from frame to
  // frame.
  offset = term::scrolled_offset(offset, selected, count, visible);
  const std::size_t end = std::min(count, offset + visible);
  table.rows = make_rows(offset, end);
  fit_columns(table, inner.width, columns, figures);
  term::TableState view;
  // The widget's selection is relative to the first row shown; a selection outside the range shown
  // highlights nothing.
  if (selected && *selected >= offset && *selected < end) view.selected = *selected - offset;
  frame.render_stateful_widget(table, area, view);
}

Row position_row(const App& app, const Position& position) {
  std::string symbol = position_symbol(position).value_or("?");
  const std::optional<std::int32_t> precision = symbol_precision(app.app_state, symbol);
  // With no active symbol the comparison is against an empty string.
  const bool active = symbol == app.active_symbol.value_or("");
  const double quantity = position.quantity.value_or(0);
  // The close hint shows only on the focused table and for a non-zero quantity.
  const bool hint = app.focus == Focus::Positions && quantity != 0;
  return Row(
      {Line(std::move(symbol), Style{.fg = active ? Color::Cyan : Color::White, .bold = true}),
       Line(quantity_text(quantity),
            Style{.fg = quantity >= 0 ? Color::Green : Color::Red, .bold = true}),
       Line(amount_cell(position.cost), kWhite),
       Line(price_cell(position.costBasis, precision), kWhite),
       Line(hint ? "x:close" : "", kGray)});
}

// Entries marked true are figure columns; the blank last column holds the key hint.
constexpr TableColumn kPositionColumns[] = {
    {"Symbol", 28}, {"Qty", 15, true}, {"Cost", 20, true}, {"Cost Basis", 22, true}, {"", 15}};

void draw_positions(App& app, term::Frame& frame, term::Rect area) {
  const auto& positions = app.app_state.positions;
  const bool focused = app.focus == Focus::Positions;
  term::Table table = table_frame(
      fmt::format(" Positions ({}) {}", positions.size(), focused ? "— Tab:switch " : ""), focused,
      kPositionColumns);
  render_visible(frame, area, std::move(table), app.selected_position_row(),
                 app.position_selection.offset, positions.size(), kPositionColumns,
                 app.position_figures, [&](std::size_t first, std::size_t end) {
                   std::vector<Row> rows;
                   // Guards the subtraction when `first` is past `end`.
                   rows.reserve(end - std::min(end, first));
                   for (std::size_t i = first; i < end; ++i)
                     rows.push_back(position_row(app, positions[i]));
                   return rows;
                 });
}

std::string_view time_text(const Order& order) {
  std::string_view text = order.transactionTime ? std::string_view(*order.transactionTime)
                          : order.issueTime     ? std::string_view(*order.issueTime)
                                                : std::string_view("--");
  // A text of 19 or more characters is read as "YYYY-MM-DDTHH:MM:SS…" and cut to its "HH:MM:SS"
  // part; shorter texts, and "--", show whole.
  return text.size() >= 19 ? text.substr(11, 8) : text;
}

Line pnl_line(std::optional<double> pnl) {
  // Orders without a realized P&L get an empty cell.
  if (!pnl) return Line("", kGray);
  const double value = *pnl;
  // Zero and gains get a plus sign and green; losses keep their own minus in red.
  if (value >= 0) return Line("+" + fixed_text(value, 2), Style{.fg = Color::Green});
  return Line(fixed_text(value, 2), Style{.fg = Color::Red});
}

Row order_row(const App& app, const Order& order, std::optional<double> pnl) {
  std::string_view symbol = order.instrument ? std::string_view(*order.instrument) : "?";
  std::string_view side = order.side ? std::string_view(*order.side) : "?";
  std::string_view type = order.type ? std::string_view(*order.type) : "?";
  std::string_view status = order.status ? std::string_view(*order.status) : "?";
  // Quantity is shown without sign, since the side column already says buy or sell.
  std::string quantity = quantity_text(std::abs(order.quantity.value_or(0)));
  const std::optional<std::int32_t> precision = symbol_precision(app.app_state, symbol);
  // A market order has no limit, whatever figure its platform reports.
  const std::string limit =
      order.type == "MARKET" ? std::string("--") : price_cell(order.limitPrice, precision);
  const bool done = is_done_status(order.status);
  auto cell = [done](std::string_view text, Style style) {
    return Line(std::string(text), done ? Style{} : style);
  };
  // Any side other than "BUY" is coloured red.
  const Style side_style{.fg = order.side == "BUY" ? Color::Green : Color::Red, .bold = true};
  const bool hint = !done && app.focus == Focus::Orders;
  return Row(
      {cell(symbol, kWhite), cell(side, side_style), cell(type, kWhite), cell(quantity, kWhite),
       cell(limit, kWhite), cell(price_cell(order.averagePrice, precision), kWhite), pnl_line(pnl),
       cell(status, Style{.fg = Color::Cyan}), cell(time_text(order), kWhite),
       cell(hint ? "x:cancel" : "", kGray)},
      done ? kGray : Style{});
}

// A cut time reads as another time: Time is sized as a figure.
constexpr TableColumn kOrderColumns[] = {
    {"Symbol", 10},    {"Side", 7},      {"Type", 7},    {"Qty", 7, true},   {"Limit", 8, true},
    {"Fill", 8, true}, {"P&L", 9, true}, {"Status", 12}, {"Time", 12, true}, {"", 10}};

void draw_orders(App& app, term::Frame& frame, term::Rect area) {
  // Brought up to date with the order map before its figures are read for the rows.
  app.realized_pnl.update(app.order_map);
  const bool focused = app.focus == Focus::Orders;
  term::Table table = table_frame(
      fmt::format(" Orders ({}) {}", app.order_map.size(), focused ? "— Tab:switch " : ""), focused,
      kOrderColumns);
  render_visible(frame, area, std::move(table), app.selected_order_row(),
                 app.order_selection.offset, app.order_map.size(), kOrderColumns, app.order_figures,
                 [&](std::size_t first, std::size_t end) {
                   std::vector<Row> rows;
                   for (const std::size_t entry :
                        app.order_map.row_entries(first, end - std::min(end, first))) {
                     rows.push_back(order_row(app, app.order_map.entries()[entry],
                                              app.realized_pnl.of(entry)));
                   }
                   return rows;
                 });
}

}  // namespace

void draw_tables(App& app, term::Frame& frame, term::Rect area) {
  // Positions take the top 40 percent of the area, orders the remaining 60.
  const auto halves = term::split(area, term::Direction::Vertical,
                                  {Constraint::percentage(40), Constraint::percentage(60)});
  draw_positions(app, frame, halves[0]);
  draw_orders(app, frame, halves[1]);
}

}  // namespace quendrix

/*
 * Lays out and draws the main screen from top to bottom: a header with broker, account and
 * connection badge, a boxed two-row metrics panel, the active symbol's quote and hotkey legend,
 * the positions and orders tables, and a footer with keys or status. App::draw builds the footer
 * first because its row count sizes the last region, then renders each region and finally any
 * dialog on top. Single-line parts are built as ItemLines so that fit_items drops whole items,
 * never part of a figure, when the width runs out.
 */
#include <fmt/format.h>

#include "app/app.h"
#include "app/draw/broker_kind_label.h"
#include "app/draw/draw_steps.h"
#include "app/draw/figure_forms.h"
#include "app/draw/figure_text.h"
#include "app/draw/hotkey_legend.h"
#include "app/draw/item_line.h"
#include "app/draw/styles.h"
#include "app/draw/wrapped_text.h"
#include "term/block.h"
#include "term/layout.h"
#include "term/paragraph.h"
#include "text/visible_text.h"

namespace quendrix {
namespace {

using term::Color;
using term::Constraint;
using term::Line;
using term::Span;
using term::Style;
using namespace draw_style;

void render_line(term::Frame& frame, Line line, term::Rect area) {
  frame.render_widget(term::Paragraph(std::move(line)), area);
}

// A figure cut at the right edge would read as another number: an item that
// does not fit whole goes, and a mark says so.
void render_items(term::Frame& frame, ItemLine items, term::Rect area) {
  // Items dropped for lack of width are marked in dark gray.
  render_line(frame, fit_items(std::move(items), area.width, kDark), area);
}

// An ended stream keeps its own badge until "d", and a platform that lost its
// link to the broker's servers until it has it back: the footer's notice
// gives way to the next status text.
Span connection_badge(const App& app) {
  constexpr Style kDisconnected{Color::White, Color::Red, true};
  // Checks run in order, so connecting hides every other state and a missing handle hides an ended
  // stream or lost link.
  if (app.connecting) return Span(" CONNECTING… ", Style{Color::Black, Color::Yellow, true});
  if (!app.broker_handle) return Span(" DISCONNECTED ", kDisconnected);
  if (app.stream_ended) return Span(" STREAM ENDED ", kDisconnected);
  if (app.app_state.platform_link_lost) return Span(" TWS LINK LOST ", kDisconnected);
  return Span(" CONNECTED ", Style{Color::Black, Color::Green, true});
}

ItemLine header_line(const App& app) {
  const bool held = app.broker_handle != nullptr;
  std::string label =
      held ? app.broker_label : std::string(broker_kind_label(app.app_config.broker.broker_type));
  ItemLine items{Line(Span(fmt::format(" {} ", label), Style{Color::Black, Color::Cyan, true})),
                 {}};
  items.start_item();
  if (const auto& current = app.app_state.current_account) {
    // An account without a code shows its id.
    const std::string& code = current->accountCode ? *current->accountCode : current->id;
    items.line.spans.emplace_back(
        fmt::format("  {}  {}", code, current->paperMoney.value_or(false) ? "PAPER" : "LIVE"),
        kWhite);
    // The switch hint only appears when there is more than one account to switch to.
    if (const std::size_t count = app.app_state.accounts.size(); count >= 2) {
      items.start_item();
      items.line.spans.emplace_back(fmt::format("  ({} accounts — a:switch)", count), kWhite);
    }
  } else {
    // Connected but with no account yet, the item is left empty.
    items.line.spans.emplace_back(held ? "" : "  press c to connect", kWhite);
  }
  items.start_item();
  items.line.spans.emplace_back("  ");
  items.line.spans.push_back(connection_badge(app));
  return items;
}

Span balance_span(std::optional<double> value) { return Span(metric_cell(value).text, kWhiteBold); }

Span pnl_span(std::optional<double> value) {
  MetricCell cell = metric_cell(value);
  return Span(std::move(cell.text), Style{.fg = cell.color, .bold = true});
}

void draw_metrics(const App& app, term::Frame& frame, term::Rect area) {
  const term::Block box = term::Block::bordered().with_border_style(kGray);
  frame.render_widget(box, area);
  const auto rows = term::split(box.inner(area), term::Direction::Vertical,
                                {Constraint::length(1), Constraint::length(1)});
  const std::optional<AccountMetrics>& m = app.app_state.metrics;
  // Reads one optional member through a pointer-to-member; with no metrics at all every field is
  // absent and shows "--".
  auto field = [&m](std::optional<double> AccountMetrics::*member) {
    return m ? (*m).*member : std::nullopt;
  };
  // Label and figure form one item, so a narrow screen drops them together.
  auto item = [](ItemLine& items, const char* label, Span figure) {
    items.start_item();
    items.line.spans.emplace_back(label, kGray);
    items.line.spans.push_back(std::move(figure));
  };
  ItemLine first;
  item(first, "  Equity ", balance_span(field(&AccountMetrics::equity)));
  item(first, "     BP ", balance_span(field(&AccountMetrics::stockBuyingPower)));
  item(first, "     Open P&L ", pnl_span(field(&AccountMetrics::openPl)));
  render_items(frame, std::move(first), rows[0]);
  ItemLine second;
  item(second, "  Day RPL ", pnl_span(field(&AccountMetrics::dayClosedPl)));
  item(second, "     Margin ", balance_span(field(&AccountMetrics::initialMargin)));
  render_items(frame, std::move(second), rows[1]);
}

ItemLine active_symbol_line(const App& app) {
  if (!app.active_symbol) {
    // Without an active symbol the line is a single hint with no quote or hotkeys.
    return {
        Line("  navigate to a position or order — that symbol becomes active for hotkeys", kDark),
        {}};
  }
  const std::string& symbol = *app.active_symbol;
  ItemLine items{Line({Span("  "), Span(symbol, kWhiteBold), Span("  ")}), {}};
  if (const Quote* quote = app.app_state.quotes.find(symbol)) {
    append_quote_spans(items, *quote, symbol_precision(app.app_state, symbol), kDark, true);
  } else {
    items.line.spans.emplace_back("no quote", kDark);
    // The two blanks match those append_quote_spans puts after Last here, so the hotkeys start at
    // the same spacing either way.
    items.line.spans.emplace_back("  ");
  }
  const auto& hotkeys = app.app_config.hotkeys;
  for (std::size_t i = 0; i < hotkeys.size(); ++i) {
    items.start_item();
    // Only the first hotkey is preceded by the separator bar.
    items.line.spans.emplace_back(i == 0 ? "│  " : "  ", kDark);
    items.line.spans.emplace_back(fmt::format("{}:{}", hotkey_key_text(hotkeys[i].key),
                                              hotkey_label(hotkeys[i].action, hotkeys[i].quantity)),
                                  Style{.fg = Color::Cyan});
  }
  return items;
}

// A status that does not fit beside its padding takes as many rows as it
// needs, up to this many: what the platform said comes at its end.
constexpr std::size_t kMostStatusRows = 4;

std::vector<Line> footer_lines(const App& app, std::uint16_t width) {
  std::string_view hint =
      app.broker_handle ? " ↑↓/jk:select  Tab:focus  b:buy  s:sell  x:close/cancel  a:accounts  "
                          "r:refresh  Esc:config  q:quit"
      : app.connecting  ? " connecting…  q:quit"
                        : " c:connect  Esc:config  q:quit";
  // With no status the hint stands alone, keeping its leading blank.
  if (app.status_line.empty()) return {Line(std::string(hint), kGray)};
  // The hint now follows the status span, so its leading blanks go; a hint of only blanks empties
  // entirely because npos is capped at its size.
  hint.remove_prefix(std::min(hint.find_first_not_of(" \t"), hint.size()));
  constexpr Style kStatus{.fg = Color::White, .bg = Color::DarkGray};
  // A peer's text in the status (a refused login's indented answer) keeps
  // its words apart.
  const std::string status = text::line_breaks_as_spaces(app.status_line);
  // Two columns are kept back for the blank on each side of every status row.
  std::vector<std::string> rows = wrapped_rows(status, width > 2 ? width - 2u : 0u);
  // A status of one row shares its line with the hint.
  if (rows.size() <= 1) {
    return {
        Line({Span(fmt::format(" {} ", status), kStatus), Span(fmt::format("  {}", hint), kGray)})};
  }
  // Rows past the fourth are dropped, and a status this long leaves no room for the hint.
  if (rows.size() > kMostStatusRows) rows.resize(kMostStatusRows);
  std::vector<Line> lines;
  for (const std::string& row : rows) lines.emplace_back(Span(fmt::format(" {} ", row), kStatus));
  return lines;
}

}  // namespace

void App::draw(term::Frame& frame) {
  std::vector<Line> footer = footer_lines(*this, frame.area().width);
  // Header 1 row, metrics 4 (two rows inside a border), active symbol 1, tables at least 6, footer
  // as many rows as footer_lines returned.
  const auto regions = term::split(
      frame.area(), term::Direction::Vertical,
      {Constraint::length(1), Constraint::length(4), Constraint::length(1), Constraint::min(6),
       Constraint::length(static_cast<std::uint16_t>(footer.size()))});
  render_items(frame, header_line(*this), regions[0]);
  draw_metrics(*this, frame, regions[1]);
  render_items(frame, active_symbol_line(*this), regions[2]);
  draw_tables(*this, frame, regions[3]);
  frame.render_widget(term::Paragraph(std::move(footer)), regions[4]);
  // Drawn last so a dialog lies over the tables and footer.
  draw_dialog(*this, frame);
}

}  // namespace quendrix

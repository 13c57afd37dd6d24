/*
 * Draws the modal dialog for the current mode on top of the screen: order entry, account switching
 * or configuration. draw_dialog picks the dialog from app.mode and draws nothing in Normal mode.
 * Each dialog clears a centred rectangle, draws a cyan box and fills its inner area with lines
 * built from the App state it is given. A focused text field shows a cursor block and is not
 * padded, unfocused fields are padded so later columns stay put, and a toggle shows its held
 * choice on a coloured background. A non-empty message takes the place of the key hint and wraps
 * to the box width.
 */
#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/draw/centered_rect.h"
#include "app/draw/draw_steps.h"
#include "app/draw/figure_forms.h"
#include "app/draw/figure_text.h"
#include "app/draw/item_line.h"
#include "app/draw/styles.h"
#include "app/draw/wrapped_text.h"
#include "term/block.h"
#include "term/layout.h"
#include "term/paragraph.h"

namespace quendrix {
namespace {

using term::Color;
using term::Line;
using term::Rect;
using term::Span;
using term::Style;
using namespace draw_style;

// Style of the focused text field, drawn with a trailing cursor block.
constexpr Style kCursor{Color::Black, Color::White, true};
// Shared by held toggle choices, the highlighted account in the switcher and the SEND label.
constexpr Style kHeldToggle{Color::Black, Color::Cyan, true};

// Narrows a row count to the terminal's 16-bit sizes, saturating instead of wrapping: 70000
// accounts plus 4 gives 65535, not 4468.
std::uint16_t clamp16(std::size_t n) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF));
}

// Clears the dialog's rectangle, draws its cyan box and returns the inner area.
Rect dialog_frame(term::Frame& frame, std::uint16_t width, std::uint16_t height,
                  const char* title) {
  const Rect rect = centered_rect(width, height, frame.area());
  frame.render_widget(term::Clear{}, rect);
  const term::Block box =
      term::Block::bordered().with_title(Line(title)).with_border_style(Style{.fg = Color::Cyan});
  frame.render_widget(box, rect);
  return box.inner(rect);
}

// Rows past a clipped box come back empty and are skipped.
void render_row(term::Frame& frame, Line line, Rect row) {
  if (!row.empty()) frame.render_widget(term::Paragraph(std::move(line)), row);
}

// With no message the hint is shown as given, in gray; a message gets a two-blank indent in bold
// white instead.
Line message_line(const std::string& message, const char* hint) {
  if (message.empty()) return Line(hint, kGray);
  return Line(fmt::format("  {}", message), kWhiteBold);
}

// The message in rows of at most `columns` (less its indent).
std::vector<Line> wrapped_message_lines(std::string_view message, const char* hint,
                                        std::size_t columns) {
  // An empty message yields the single hint line, and two columns or fewer leave no room after the
  // indent, so the text stays unwrapped. For 40 columns the rows wrap at 38.
  if (message.empty() || columns <= 2) return {message_line(std::string(message), hint)};
  std::vector<Line> lines;
  for (const std::string& row : wrapped_rows(message, columns - 2))
    lines.push_back(message_line(row, hint));
  return lines;
}

// Box height is the account count plus 4, so the inner area holds every account, one blank row and
// the key hint. For 3 accounts the box is 7 tall, the inner area 5, accounts fill rows 0 to 2, row
// 3 stays blank and the hint sits on row 4.
void draw_account_switch(const App& app, term::Frame& frame) {
  const auto& accounts = app.app_state.accounts;
  const Rect inner = dialog_frame(frame, 50, clamp16(accounts.size() + 4), " Switch Account ");
  if (inner.height == 0) return;
  // The last inner row is the hint's; a clipped box shows only the accounts that fit above it.
  const std::uint16_t k = inner.height - 1;
  const auto& current = app.app_state.current_account;
  for (std::size_t i = 0; i < std::min<std::size_t>(k, accounts.size()); ++i) {
    const AccountInfo& account = accounts[i];
    const bool is_current = current && current->id == account.id;
    // An account without a code repeats its id, and one whose paper flag is absent reads LIVE.
    const std::string text = fmt::format("{}{} · {} · {}", is_current ? "● " : "  ", account.id,
                                         account.accountCode.value_or(account.id),
                                         account.paperMoney.value_or(false) ? "PAPER" : "LIVE");
    const bool highlighted = app.switcher_account == account.id;
    // The switcher's highlight wins over the bold marking of the current account.
    const Style style = highlighted ? kHeldToggle : is_current ? kWhiteBold : kWhite;
    render_row(frame, Line(text, style), inner.row(static_cast<std::uint16_t>(i)));
  }
  render_row(frame, Line(" ↑↓:select  Enter:switch  Esc:cancel", kGray), inner.row(k));
}

// `text` padded with blanks to `count` characters (code points); never cut.
std::string pad_chars(std::string_view text, std::size_t count) {
  // Code points: every byte that does not continue a UTF-8 sequence.
  const auto chars = static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so "é" (two bytes) counts as one
    // character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
  std::string out(text);
  // Text already at or past `count` is returned whole.
  if (chars < count) out.append(count - chars, ' ');
  return out;
}

// A configuration value: with a cursor when `field` is focused, else padded.
Span config_field_label(const ConfigForm& form, std::string_view value, ConfigField field) {
  // Focused values are not padded, so the cursor follows the text and everything after it shifts.
  if (form.field == field) return Span(fmt::format("{}▌", value), kCursor);
  return Span(pad_chars(value, 42), kWhite);
}

Span toggle_option(const char* text, bool held, bool focused) {
  // A held choice keeps its colour whether or not the row is focused; unheld choices are white on
  // the focused row and dark gray elsewhere.
  return Span(text, held ? kHeldToggle : Style{.fg = focused ? Color::White : Color::DarkGray});
}

Line config_value_line(const ConfigForm& form, const char* label, std::string_view value,
                       ConfigField field) {
  return Line({Span(label, kGray), config_field_label(form, value, field)});
}

// Both broker layouts give eleven lines before the message: IBKR shows gateway and client id plus
// a blank row, dxTrade shows URL, username and password.
std::vector<Line> config_lines(const ConfigForm& form, std::size_t columns) {
  const bool ibkr = form.broker_type == BrokerType::Ibkr;
  const bool on_broker = form.field == ConfigField::Broker;
  const bool on_live = form.field == ConfigField::AllowLive;
  Line broker({Span("  Broker    ", kGray), toggle_option(" dxTrade ", !ibkr, on_broker),
               Span(" | ", kDark), toggle_option(" IBKR ", ibkr, on_broker),
               Span("   ←→/Space:toggle", kGray)});
  Line live({Span("  Allow live", kGray), toggle_option(" No  ", !form.allow_live, on_live),
             Span(" | ", kDark), toggle_option(" Yes ", form.allow_live, on_live)});
  Line account = config_value_line(form, "  Account   ", form.account, ConfigField::Account);
  account.spans.emplace_back("  optional", kDark);
  Line debug_log = config_value_line(form, "  Debug log ", form.debug_log, ConfigField::DebugLog);
  debug_log.spans.emplace_back("  empty = off", kDark);

  std::vector<Line> lines;
  lines.reserve(12);
  lines.emplace_back();
  lines.push_back(std::move(broker));
  lines.emplace_back();
  if (ibkr) {
    lines.push_back(
        config_value_line(form, "  Gateway   ", form.gateway_address, ConfigField::Gateway));
    lines.push_back(config_value_line(form, "  Client ID ", form.client_id, ConfigField::ClientId));
    lines.emplace_back();
  } else {
    lines.push_back(config_value_line(form, "  URL       ", form.base_url, ConfigField::Url));
    lines.push_back(config_value_line(form, "  Username  ", form.username, ConfigField::Username));
    // One star per byte: the mask never shows the password's characters.
    lines.push_back(config_value_line(form, "  Password  ", std::string(form.password.size(), '*'),
                                      ConfigField::Password));
  }
  lines.emplace_back();
  lines.push_back(std::move(account));
  lines.push_back(std::move(live));
  lines.push_back(std::move(debug_log));
  lines.emplace_back();
  // The message wraps to the box's inner width.
  for (Line& line :
       wrapped_message_lines(form.message, "  Tab:next field   Enter:save   Esc:cancel", columns)) {
    lines.push_back(std::move(line));
  }
  return lines;
}

// Wide enough for the longest line whole: a label, a value padded to 42
// columns and the debug log's "  empty = off", inside the border.
constexpr std::uint16_t kConfigurationWidth = 2 + 12 + 42 + 13;

void draw_configuration(const App& app, term::Frame& frame) {
  // Of the 16 rows, the border takes 2, leaving 14 for the eleven fixed lines and up to three
  // message rows.
  const Rect inner = dialog_frame(frame, kConfigurationWidth, 16, " Configuration ");
  frame.render_widget(term::Paragraph(config_lines(app.config_form, inner.width)), inner);
}

std::string_view trim_end(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t\n\r\f\v");
  // An empty or all-whitespace text gives an empty view.
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

Span entry_value(const OrderEntryForm& form, const std::string& text, OrderEntryField field,
                 std::size_t pad) {
  // The focused value loses trailing whitespace so the cursor sits right after its last visible
  // character; an unfocused one is padded to `pad` characters (12, 8 and 10 for symbol, quantity
  // and price).
  if (form.field == field) return Span(fmt::format("{}▌", trim_end(text)), kCursor);
  return Span(pad_chars(text, pad), kWhite);
}

// A figure cut at the box's edge would read as another number: a quote
// figure that does not fit whole goes, and a mark says so.
Line entry_quote_line(const App& app, std::uint32_t width) {
  const OrderEntryForm& form = app.order_entry;
  // Until a symbol is typed there is no quote to look up, so the row prompts instead.
  if (form.symbol.empty()) return Line("  type a symbol, then Tab to Qty", kGray);
  ItemLine items{
      Line({Span("  "), Span(form.symbol, Style{.fg = Color::Cyan, .bold = true}), Span("  ")}),
      {}};
  if (const Quote* quote = app.app_state.quotes.find(form.symbol)) {
    // Prices use the instrument's precision when the platform gives one.
    append_quote_spans(items, *quote, symbol_precision(app.app_state, form.symbol), kGray, false);
  } else {
    items.line.spans.emplace_back("  no quote yet", kGray);
  }
  return fit_items(std::move(items), width, kGray);
}

Line entry_toggles_line(const OrderEntryForm& form) {
  // Each toggle has its own held colour: green for BUY, red for SELL, yellow for the order type,
  // blue for time in force.
  auto option = [](const char* text, bool held, Color held_bg, bool focused) {
    return Span(text, held ? Style{Color::Black, held_bg, true}
                           : Style{.fg = focused ? Color::White : Color::Gray});
  };
  const bool buy = form.side == OrderSide::Buy;
  const bool limit = form.order_type == OrderKind::Limit;
  const bool day = form.tif == TimeInForce::Day;
  const bool on_side = form.field == OrderEntryField::Side;
  const bool on_type = form.field == OrderEntryField::Type;
  const bool on_tif = form.field == OrderEntryField::Tif;
  return Line({Span("  Side ", kGray), option(" BUY ", buy, Color::Green, on_side),
               Span("|", kGray), option(" SELL ", !buy, Color::Red, on_side),
               Span("    Type ", kGray), option(" LIMIT ", limit, Color::Yellow, on_type),
               Span("|", kGray), option(" MARKET ", !limit, Color::Yellow, on_type),
               Span("    TIF ", kGray), option(" DAY ", day, Color::Blue, on_tif), Span("|", kGray),
               option(" GTC ", !day, Color::Blue, on_tif), Span("    ", kGray),
               Span(" SEND ", kHeldToggle)});
}

// Rows above the message: quote, empty, fields, toggles.
constexpr std::size_t kEntryRowsAboveMessage = 4;

void draw_order_entry(const App& app, term::Frame& frame) {
  const std::uint16_t area_width = frame.area().width;
  // Leaves two columns of screen on each side, capped at 86: a 100-column screen gives 86, a
  // 60-column one 56, and one narrower than 4 gives 0.
  const std::uint16_t width = area_width < 4 ? 0 : std::min<std::uint16_t>(86, area_width - 4);
  const OrderEntryForm& form = app.order_entry;
  // A long error wraps inside the box, which grows below its two message rows.
  std::vector<Line> message = wrapped_message_lines(
      form.message, "  Tab:next field   ←→ Space:toggle   Enter:send   Esc:back",
      width < 2 ? 0 : width - 2);
  // At least two message rows are reserved, so the box does not shrink for a one-line hint. A
  // three-row error gives 4 + 3 = 7 rows and a box 9 tall (border included).
  const std::size_t row_count = kEntryRowsAboveMessage + std::max<std::size_t>(2, message.size());
  const Rect inner = dialog_frame(frame, width, clamp16(row_count + 2), " Order Entry ");
  const auto rows =
      term::split(inner, term::Direction::Vertical,
                  std::vector<term::Constraint>(row_count, term::Constraint::length(1)));
  // Row 1 is left blank between the quote and the fields.
  render_row(frame, entry_quote_line(app, rows[0].width), rows[0]);
  render_row(
      frame,
      Line({Span("  Symbol ", kGray), entry_value(form, form.symbol, OrderEntryField::Symbol, 12),
            Span("   Qty ", kGray), entry_value(form, form.quantity, OrderEntryField::Qty, 8),
            Span("   Price ", kGray), entry_value(form, form.price, OrderEntryField::Price, 10)}),
      rows[2]);
  render_row(frame, entry_toggles_line(form), rows[3]);
  for (std::size_t i = 0; i < message.size(); ++i) {
    // Message rows start right after the toggles, at row 4.
    render_row(frame, std::move(message[i]), rows[kEntryRowsAboveMessage + i]);
  }
}

}  // namespace

void draw_dialog(const App& app, term::Frame& frame) {
  // Normal mode has no dialog, so the screen beneath stays uncovered.
  switch (app.mode) {
    case Mode::Normal:
      return;
    case Mode::OrderEntry:
      return draw_order_entry(app, frame);
    case Mode::SwitchAccount:
      return draw_account_switch(app, frame);
    case Mode::Configuration:
      return draw_configuration(app, frame);
  }
}

}  // namespace quendrix

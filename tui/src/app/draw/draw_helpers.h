#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/dialogs/config_form.h"
#include "app/orders/realized_pnl.h"
#include "records/order.h"
#include "records/quote.h"
#include "term/frame.h"
#include "term/rect.h"
#include "term/style.h"
#include "term/text.h"

namespace quendrix {

struct App;

// The plain text styles every screen uses.
namespace draw_style {
inline constexpr term::Style kGray{.fg = term::Color::Gray};
inline constexpr term::Style kDark{.fg = term::Color::DarkGray};
inline constexpr term::Style kWhite{.fg = term::Color::White};
inline constexpr term::Style kWhiteBold{.fg = term::Color::White, .bold = true};
}  // namespace draw_style

// A metric's text and colour: two decimals, green at or above zero, red below
// zero or NaN; "--" in dark gray when absent.
struct MetricCell {
  std::string text;
  term::Color color;
  friend bool operator==(const MetricCell&, const MetricCell&) = default;
};
MetricCell metric_cell(std::optional<double> value);

// Two decimals, or "--" when absent; the caller styles it.
std::string price_cell(std::optional<double> value);

// Fixed notation with `decimals` places; NaN reads "NaN" on every platform.
std::string fixed_text(double value, int decimals);

// Bid, ask and last, each when present: label, value, and two blanks (after
// last only when asked).
void append_quote_spans(term::Line& line, const Quote& quote, term::Style label,
                        bool blanks_after_last);

// The hotkey legend's texts of one binding.
std::string hotkey_key_text(std::string_view key);
std::string hotkey_label(std::string_view action, std::optional<double> quantity);

// The w x h rectangle centred in `area`, clipped to it.
term::Rect centered_rect(std::uint16_t width, std::uint16_t height, term::Rect area);

// A configuration value: with a cursor when `field` is focused, else padded.
term::Span config_field_label(const ConfigForm& form, std::string_view value, ConfigField field);

// `text` padded with blanks to `count` characters (code points); never cut.
std::string pad_chars(std::string_view text, std::size_t count);

// The steps of App::draw.
void draw_tables(App& app, term::Frame& frame, term::Rect area);
void draw_dialog(const App& app, term::Frame& frame);

}  // namespace quendrix

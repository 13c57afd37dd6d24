/*
 * Turns figures into display text and coloured spans: fixed decimals, metric cells, price and
 * amount cells that read "--" when absent, and a quote's bid, ask and last, with prices formatted
 * by price_text at the symbol's precision.
 */
#include "app/draw/figure_text.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "app/draw/figure_forms.h"
#include "app/draw/styles.h"

namespace quendrix {

using term::Color;
using term::Style;

std::string fixed_text(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  return fmt::format("{:.{}f}", value, decimals);
}

MetricCell metric_cell(std::optional<double> value) {
  if (!value) return {"--", Color::DarkGray};
  // NaN fails the test for zero or above, so it is shown in red.
  return {fixed_text(*value, 2), *value >= 0 ? Color::Green : Color::Red};
}

void append_quote_spans(ItemLine& line, const Quote& quote, std::optional<std::int32_t> precision,
                        Style label, bool blanks_after_last) {
  const std::pair<const char*, std::optional<double>> figures[] = {
      {"Bid ", quote.bid}, {"Ask ", quote.ask}, {"Last ", quote.last}};
  const Style styles[] = {Style{.fg = Color::Green, .bold = true},
                          Style{.fg = Color::Red, .bold = true}, draw_style::kWhite};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!figures[i].second) continue;
    // Each present figure begins its own item, so a narrow line drops a figure whole.
    line.start_item();
    line.line.spans.emplace_back(figures[i].first, label);
    line.line.spans.emplace_back(price_text(*figures[i].second, precision), styles[i]);
    // Bid and ask are always followed by two blanks; last only when `blanks_after_last` is set.
    if (i < 2 || blanks_after_last) line.line.spans.emplace_back("  ");
  }
}

std::string amount_cell(std::optional<double> value) {
  return value ? fixed_text(*value, 2) : std::string("--");
}

std::string price_cell(std::optional<double> value, std::optional<std::int32_t> precision) {
  return value ? price_text(*value, precision) : std::string("--");
}

}  // namespace quendrix

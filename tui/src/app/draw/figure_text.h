#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/draw/item_line.h"
#include "records/quote.h"
#include "term/style.h"
#include "term/text.h"

namespace quendrix {

// A metric's text and colour: two decimals, green at or above zero, red below
// zero or NaN; "--" in dark gray when absent.
struct MetricCell {
  std::string text;
  term::Color color;
  friend bool operator==(const MetricCell&, const MetricCell&) = default;
};
MetricCell metric_cell(std::optional<double> value);

// An amount with two decimals, or "--" when absent; the caller styles it.
std::string amount_cell(std::optional<double> value);

// A price as price_text shows it, or "--" when absent.
std::string price_cell(std::optional<double> value, std::optional<std::int32_t> precision);

// Fixed notation with `decimals` places; NaN reads "NaN" on every platform.
std::string fixed_text(double value, int decimals);

// Bid, ask and last at `precision`, each when present an item of its own:
// label, value, and two blanks (after last only when asked).
void append_quote_spans(ItemLine& line, const Quote& quote, std::optional<std::int32_t> precision,
                        term::Style label, bool blanks_after_last);

}  // namespace quendrix

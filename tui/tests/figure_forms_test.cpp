/*
 * Checks how prices and quantities become text and how a symbol's display precision is found in
 * the app state. The cases expect price_text to pad to the given precision but never round away
 * digits the figure holds, and to fall back to the plain form when the precision is absent,
 * negative or too large; quantity_text takes no precision at all.
 */
#include "app/draw/figure_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "records/instrument.h"

namespace quendrix {
namespace {

TEST(FigureForms, PriceReadsBackAsTheFigureHeld) {
  const struct {
    double price;
    std::optional<std::int32_t> precision;
    std::string shown;
  } cases[] = {
      {1.08457, std::nullopt, "1.08457"},
      {1.2765, std::nullopt, "1.2765"},
      {412.35, std::nullopt, "412.35"},
      {38950.0, std::nullopt, "38950"},
      {1.2765, 5, "1.27650"},
      {187.3, 2, "187.30"},
      {38950.0, 0, "38950"},
      // More digits than the precision: the figure whole, not rounded.
      {1.084575, 5, "1.084575"},
      {1.08467, 2, "1.08467"},
      {0.1 + 0.2, 2, "0.30000000000000004"},
      {1e300, 2, "1e+300"},
      {-0.5, 2, "-0.50"},
      {2.5, -1, "2.5"},
      {2.5, 400, "2.5"},
      {NAN, 2, "NaN"},
      {INFINITY, 2, "inf"},
  };
  // The streamed text names the failing case, since the cases carry no name of their own.
  for (const auto& c : cases) EXPECT_EQ(price_text(c.price, c.precision), c.shown) << c.shown;
}

TEST(FigureForms, QuantityAsHeldOrSent) {
  const struct {
    double quantity;
    std::string shown;
  } cases[] = {
      {0.25, "0.25"},   {0.5, "0.5"},   {2.75, "2.75"}, {1.5, "1.5"},
      {10000, "10000"}, {0.01, "0.01"}, {-3, "-3"},     {1e30, "1e+30"},
  };
  for (const auto& c : cases) EXPECT_EQ(quantity_text(c.quantity), c.shown) << c.shown;
}

TEST(FigureForms, PrecisionOfTheSymbolsInstrument) {
  AppState state = AppState::create();
  // This instrument has no precision, so its symbol reads back as nullopt, the same as a symbol
  // never put.
  state.instrument_slots.put(state.instruments, Instrument{.symbol = "EURUSD", .precision = 5});
  state.instrument_slots.put(state.instruments, Instrument{.symbol = "AAPL"});
  EXPECT_EQ(symbol_precision(state, "EURUSD"), 5);
  EXPECT_EQ(symbol_precision(state, "AAPL"), std::nullopt);
  EXPECT_EQ(symbol_precision(state, "GBPUSD"), std::nullopt);
  // A list replaced behind the index is still read right.
  state.instruments = {Instrument{.symbol = "GBPUSD", .precision = 4}};
  // Assigning instruments directly skips instrument_slots, so the lookup must not rely on a stale
  // index: the new list wins and the old symbol is gone.
  EXPECT_EQ(symbol_precision(state, "GBPUSD"), 4);
  EXPECT_EQ(symbol_precision(state, "EURUSD"), std::nullopt);
}

}  // namespace
}  // namespace quendrix

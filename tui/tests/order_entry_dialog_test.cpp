/*
 * Checks the order-entry dialog, driven key by key through App::order_entry_key. It covers
 * opening, which prefills the symbol and a quote price and subscribes to quotes. It also covers
 * the rules that fill, replace or keep the price, the symbol spelling that goes out, the per-field
 * character filters and toggles, Tab cycling, validation and sending. The fixture attaches a
 * FakeBroker and a current account whose id is the first argument of every place_order call. The
 * helpers type, press and keys feed KeyEvents, and fill resets the form in OrderEntry mode.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app_harness.h"
#include "fake_broker.h"
#include "memory_store.h"

namespace quendrix {
namespace {

using term::KeyCode;
using term::KeyEvent;
using testing::position;

struct OrderEntryTest : ::testing::Test {
  OrderEntryTest() {
    AppServices services;
    services.credentials = std::make_shared<keyring::MemoryStore>();
    // App is built with a default Config and in-memory credentials; the broker is attached
    // afterwards so opening and sending reach the fake.
    app = App::create(Config{}, std::move(services));
    app.broker_handle = broker;
    // The header's account, which every order names.
    app.app_state.current_account = AccountInfo{.id = "4411002"};
  }

  void type(std::string_view text) {
    // Casting through unsigned char keeps bytes above 0x7F from sign-extending when widened to
    // char32_t.
    for (char c : text) app.order_entry_key(KeyEvent::character(static_cast<unsigned char>(c)));
  }
  void press(KeyCode code, term::Modifiers modifiers = {}) {
    app.order_entry_key(KeyEvent::key(code, modifiers));
  }
  void quote(std::string symbol, std::optional<double> bid, std::optional<double> ask,
             std::optional<double> last) {
    // Only bid, ask, last and symbol are set; quotes.update stores the quote under that symbol.
    Quote q;
    q.bid = bid;
    q.ask = ask;
    q.last = last;
    q.symbol = symbol;
    app.app_state.quotes.update(q);
  }
  // Keys: '\t' Tab, '<' Shift+Tab, '\b' Backspace, '>' Right, any other a character.
  void keys(std::string_view script) {
    for (char key : script) {
      switch (key) {
        case '\t':
          press(KeyCode::Tab);
          break;
        case '<':
          press(KeyCode::BackTab);
          break;
        case '\b':
          press(KeyCode::Backspace);
          break;
        case '>':
          press(KeyCode::Right);
          break;
        default:
          app.order_entry_key(KeyEvent::character(static_cast<unsigned char>(key)));
      }
    }
  }
  // The form ready to send: focus on the price with the other fields given.
  void fill(std::string symbol, std::string quantity, std::string price) {
    // Resets to a default form, so the focused field is the form's default. In the tests below,
    // typing after fill lands in Symbol and the first Tab goes to Qty.
    app.order_entry = OrderEntryForm{};
    app.order_entry.symbol = std::move(symbol);
    app.order_entry.quantity = std::move(quantity);
    app.order_entry.price = std::move(price);
    app.mode = Mode::OrderEntry;
  }

  std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
  App app;
};

// With AAPL selected, a Buy opens on AAPL with focus on Qty and the ask (187.3) as price, and
// subscribes to AAPL. After Esc, a Sell reopens on a fresh form: the bid 187.1 is used and the
// quantity typed in between is gone.
TEST_F(OrderEntryTest, OpeningPrefillsSymbolAndSidePriceAndSubscribes) {
  app.app_state.positions = {position("MSFT"), position("AAPL")};
  app.select_position_row(1);
  quote("AAPL", 187.1, 187.3, 187.2);

  app.open_order_entry(OrderSide::Buy);
  EXPECT_EQ(app.mode, Mode::OrderEntry);
  EXPECT_EQ(app.order_entry.symbol, "AAPL");
  EXPECT_EQ(app.order_entry.field, OrderEntryField::Qty);
  EXPECT_EQ(app.order_entry.price, "187.3");
  EXPECT_EQ(app.order_entry.side, OrderSide::Buy);
  EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"subscribe_quotes", {"[\"AAPL\"]"}}}));

  press(KeyCode::Esc);
  app.order_entry.quantity = "5";
  app.open_order_entry(OrderSide::Sell);
  EXPECT_EQ(app.order_entry.price, "187.1");
  EXPECT_EQ(app.order_entry.side, OrderSide::Sell);
  EXPECT_EQ(app.order_entry.quantity, "");  // each opening starts from the empty form
}

// The symbol comes from the focused order row's instrument. When the instrument is empty or the
// selection is past the rows, it falls back to active_symbol, else it stays empty. An empty symbol
// keeps focus on Symbol and subscribes to nothing.
TEST_F(OrderEntryTest, OpeningChoosesSymbolFromFocusedTableThenActiveSymbol) {
  Order with_instrument;
  with_instrument.orderId = "1";
  with_instrument.instrument = "EURUSD";
  Order without_instrument;
  without_instrument.orderId = "2";
  without_instrument.instrument = "";

  const struct {
    std::vector<Order> orders;
    std::optional<std::size_t> selected;
    std::optional<std::string> active;
    std::string symbol;
  } cases[] = {
      {{with_instrument}, 0, "TSLA", "EURUSD"},
      {{without_instrument}, 0, "TSLA", "TSLA"},
      {{with_instrument}, 5, "TSLA", "TSLA"},  // selection past the rows
      {{with_instrument}, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    app.order_map.clear();
    for (const auto& order : c.orders) app.order_map.merge(order);
    app.focus = Focus::Orders;
    app.select_order_row(c.selected);
    app.active_symbol = c.active;
    // Cleared per case, so the size check counts only this opening's subscription.
    broker->clear_calls();

    app.open_order_entry(OrderSide::Buy);
    EXPECT_EQ(app.order_entry.symbol, c.symbol);
    EXPECT_EQ(app.order_entry.field,
              c.symbol.empty() ? OrderEntryField::Symbol : OrderEntryField::Qty);
    EXPECT_EQ(broker->calls().size(), c.symbol.empty() ? 0u : 1u);
  }
}

// Without a broker the dialog does not open; only the hint is shown.
TEST_F(OrderEntryTest, OpeningWithoutBrokerOnlySaysSo) {
  app.broker_handle.reset();
  app.open_order_entry(OrderSide::Buy);
  EXPECT_EQ(app.mode, Mode::Normal);
  EXPECT_EQ(app.status_line, "Not connected — press c to connect");
}

// The fill writes the figure with its own decimals; a figure of 0 or below,
// or not finite, is no figure.
TEST_F(OrderEntryTest, PriceFillTakesSidePriceElseLastAndOnlyAFigureAboveZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    OrderSide side;
    std::optional<double> bid, ask, last;
    std::string price;
  } cases[] = {
      {OrderSide::Buy, 1.08447, 1.08467, 3.0, "1.08467"},
      {OrderSide::Sell, 1.08447, 1.08467, 3.0, "1.08447"},
      {OrderSide::Buy, 1.0, std::nullopt, 187.3, "187.3"},
      {OrderSide::Buy, 2331.05, 2331.1000000000004, 3.0, "2331.1000000000004"},
      {OrderSide::Sell, std::nullopt, 2.0, std::nullopt, ""},
      {OrderSide::Buy, std::nullopt, nan, 4.0, "4"},
      {OrderSide::Buy, std::nullopt, inf, nan, ""},
      {OrderSide::Sell, -inf, std::nullopt, std::nullopt, ""},
      {OrderSide::Buy, 0.0, 0.0, 0.0, ""},
      {OrderSide::Sell, 0.0, 2.0, 2331.2, "2331.2"},
      {OrderSide::Buy, -1.0, -1.0, -1.0, ""},
      {OrderSide::Buy, 5.0, -0.0, 0.00001, "0.00001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    app.app_state.quotes.clear();
    quote("X", c.bid, c.ask, c.last);
    fill("", "", "");
    app.order_entry.side = c.side;
    // Entering symbol X is what triggers the fill here.
    type("x");  // typed as upper case, so the quote of "X" is found
    EXPECT_EQ(app.order_entry.price, c.price);
  }
}

// Where the platform names the instrument's precision, a figure with more
// decimals is rounded to it; one rounded to zero is no figure.
TEST_F(OrderEntryTest, PriceFillRoundsToTheInstrumentPrecision) {
  const struct {
    std::optional<std::int32_t> precision;
    double ask;
    std::string price;
  } cases[] = {
      {5, 1.08467, "1.08467"},  {2, 2331.1000000000004, "2331.1"},
      {2, 1.08467, "1.08"},     {8, 0.30000000000000004, "0.3"},
      {0, 2331.45, "2331"},     {2, 0.004, ""},
      {-1, 1.08467, "1.08467"}, {std::nullopt, 1.08467, "1.08467"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    Instrument instrument;
    instrument.symbol = "X";
    instrument.precision = c.precision;
    app.app_state.instruments = {instrument};
    app.app_state.quotes.clear();
    quote("X", std::nullopt, c.ask, std::nullopt);
    fill("", "", "");
    type("x");
    EXPECT_EQ(app.order_entry.price, c.price);
  }
}

// A price the quote filled belongs to its symbol and side: a change of
// either takes it back and fills it anew from the new symbol's quote, or
// leaves it empty. A price the trader typed stays.
TEST_F(OrderEntryTest, AFilledPriceFollowsTheSymbolAndSide) {
  const struct {
    const char* name;
    OrderSide side;
    std::string script;
    std::string price;
  } cases[] = {
      {"sell EURUSD, then XAUUSD", OrderSide::Sell, "EURUSD\t1000<\b\b\b\b\b\bXAUUSD", "2331.05"},
      {"buy XAUUSD, then EURUSD", OrderSide::Buy, "XAUUSD\t1<\b\b\b\b\b\bEURUSD", "1.08467"},
      {"then a symbol without a quote", OrderSide::Buy, "EURUSD\t<\b\b\bGBP", ""},
      {"letter by letter past a quoted GBP", OrderSide::Buy, "GBPUSD", "1.2703"},
      {"letter by letter past a quoted GBP to no quote", OrderSide::Buy, "GBPJPY", ""},
      {"side flipped", OrderSide::Buy, "EURUSD\t\t\t>", "1.08447"},
      {"side flipped twice", OrderSide::Sell, "EURUSD\t\t\t>>", "1.08447"},
      {"typed, then symbol and side changed", OrderSide::Buy,
       "EURUSD\t\t\b\b\b\b\b\b\b1.2<<\b\b\b\b\b\bXAUUSD\t\t\t>", "1.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app_state.quotes.clear();
    quote("EURUSD", 1.08447, 1.08467, std::nullopt);
    quote("XAUUSD", 2331.05, 2331.45, std::nullopt);
    quote("GBP", 5.5, 5.6, std::nullopt);
    quote("GBPUSD", 1.2701, 1.2703, std::nullopt);
    // No active symbol, so each opening starts on an empty Symbol field.
    app.active_symbol.reset();
    app.open_order_entry(c.side);
    keys(c.script);
    EXPECT_EQ(app.order_entry.price, c.price);
  }
}

// Once the stream has ended the quotes no longer move: nothing is filled
// from them, not on opening nor for another symbol, and a typed price goes out.
TEST_F(OrderEntryTest, AnEndedStreamFillsNothingAndATypedPriceStillGoesOut) {
  quote("XAUUSD", 2331.05, 2331.45, std::nullopt);
  quote("EURUSD", 1.08447, 1.08467, std::nullopt);
  app.active_symbol = "XAUUSD";
  app.stream_ended = true;
  app.open_order_entry(OrderSide::Buy);
  EXPECT_EQ(app.order_entry.price, "");
  // Opening on XAUUSD focuses Qty: 2 is typed there, then the symbol is replaced by EURUSD and Tab
  // Tab reaches Price, still empty.
  keys("2<\b\b\b\b\b\bEURUSD\t\t");
  EXPECT_EQ(app.order_entry.price, "");

  broker->clear_calls();
  keys("1.085");
  press(KeyCode::Enter);
  // The place_order arguments are: account, symbol, side, kind, quantity, price, time in force,
  // then two more fields that are None here.
  EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"place_order",
                                                       {"4411002", "EURUSD", "BUY", "LIMIT", "2.0",
                                                        "Some(1.085)", "DAY", "None", "None"}}}));
}

// Closing with Esc does not refill a price cleared by hand.
TEST_F(OrderEntryTest, EscDoesNotFill) {
  quote("AAPL", 187.1, 187.3, std::nullopt);
  app.active_symbol = "AAPL";
  app.open_order_entry(OrderSide::Buy);
  ASSERT_EQ(app.order_entry.price, "187.3");
  app.order_entry.price.clear();
  press(KeyCode::Esc);
  EXPECT_EQ(app.order_entry.price, "");
}

// A quote near 2331 fills the price; the trader clears it with more
// Backspaces than it has characters and types their own: what is sent is
// exactly what was typed, and an emptied price is refused, not refilled.
TEST_F(OrderEntryTest, AClearedPriceStaysEmptyAndTheTypedPriceIsSent) {
  quote("XAUUSD", 2331.25, 2331.45, std::nullopt);
  app.active_symbol = "XAUUSD";
  app.open_order_entry(OrderSide::Buy);
  ASSERT_EQ(app.order_entry.price, "2331.45");
  type("1");
  press(KeyCode::Tab);
  for (int i = 0; i < 20; ++i) press(KeyCode::Backspace);
  EXPECT_EQ(app.order_entry.price, "");

  broker->clear_calls();
  press(KeyCode::Enter);
  EXPECT_EQ(app.order_entry.message, "Enter valid price");
  press(KeyCode::Tab);
  press(KeyCode::BackTab);
  EXPECT_EQ(app.order_entry.price, "");

  type("2300");
  press(KeyCode::Enter);
  EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"place_order",
                                                       {"4411002", "XAUUSD", "BUY", "LIMIT", "1.0",
                                                        "Some(2300.0)", "DAY", "None", "None"}}}));
}

// The quote fills an empty price on a later key too, while the trader has
// not edited the price since the form opened or the symbol last changed.
TEST_F(OrderEntryTest, AQuoteArrivingLaterFillsOnlyAnUneditedPrice) {
  const struct {
    const char* name;
    std::string before_quote, after_quote;
    std::string price;
  } cases[] = {
      {"untouched", "", "1", "150.3"},
      {"price focused, not edited", "\t", "\t", "150.3"},
      {"typed, then erased", "\t5\b", "\t", ""},
      {"Backspace on the empty price", "\t\b", "\t", ""},
      {"a character the price refuses", "\tx", "\t", ""},
      {"the symbol edited after the price", "\t5\b<<\bT", "\t", "150.3"},
      {"the symbol edited before the price", "<\bT\t\t5\b", "\t", ""},
      {"typed", "\t5", "\t", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app_state.quotes.clear();
    app.active_symbol = "MSFT";
    app.open_order_entry(OrderSide::Buy);
    ASSERT_EQ(app.order_entry.price, "");
    keys(c.before_quote);
    // The symbol must be MSFT again when the quote arrives, or the check would be about a symbol
    // change.
    ASSERT_EQ(app.order_entry.symbol, "MSFT");
    quote("MSFT", 150.1, 150.3, std::nullopt);
    keys(c.after_quote);
    EXPECT_EQ(app.order_entry.price, c.price);
  }
}

// The filled price is the quote's: the first price character typed over it
// starts the trader's own price, while Backspace edits the filled text.
TEST_F(OrderEntryTest, TypingOverAFilledPriceReplacesIt) {
  const struct {
    const char* name;
    std::string symbol;
    std::string keys;
    std::string price;
  } cases[] = {
      {"a whole price typed", "XAUUSD", "2330", "2330"},
      {"a price with a point", "EURUSD", "1.0840", "1.0840"},
      {"Backspace, then a digit", "XAUUSD", "\b\b9", "2331.9"},
      {"a character the price refuses", "XAUUSD", "x7", "7"},
      {"a second character extends the first", "XAUUSD", "2>3", "23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app_state.quotes.clear();
    quote("XAUUSD", 2331.05, 2331.45, std::nullopt);
    quote("EURUSD", 1.08447, 1.08467, std::nullopt);
    app.active_symbol = c.symbol;
    app.open_order_entry(OrderSide::Buy);
    keys("1\t");
    ASSERT_NE(app.order_entry.price, "");
    keys(c.keys);
    EXPECT_EQ(app.order_entry.price, c.price);
  }
  // The loop ends on XAUUSD with quantity 1 and price "23", which is what Enter sends.
  broker->clear_calls();
  press(KeyCode::Enter);
  EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"place_order",
                                                       {"4411002", "XAUUSD", "BUY", "LIMIT", "1.0",
                                                        "Some(23.0)", "DAY", "None", "None"}}}));
}

// A row's symbol goes out as the platform spells it; a typed one as the
// listed symbol it matches ignoring case, else upper-cased.
TEST_F(OrderEntryTest, TheSymbolGoesOutAsThePlatformSpellsIt) {
  Instrument btc;
  btc.symbol = "btcusd";
  Instrument lower_cash;
  lower_cash.symbol = "US30.cash";
  Instrument upper_cash;
  upper_cash.symbol = "US30.CASH";
  const struct {
    const char* name;
    std::vector<Instrument> instruments;
    std::optional<std::string> row;
    std::string typed;
    std::string sent;
  } cases[] = {
      {"a row's symbol", {}, "US30.cash", "", "US30.cash"},
      {"a row's symbol in lower case", {}, "btcusd", "", "btcusd"},
      {"a row's symbol beside its upper-case twin", {upper_cash}, "US30.cash", "", "US30.cash"},
      {"typed, an instrument listed in lower case", {btc}, std::nullopt, "btcusd", "btcusd"},
      {"typed, both spellings listed",
       {lower_cash, upper_cash},
       std::nullopt,
       "us30.cash",
       "US30.CASH"},
      {"typed, one spelling listed", {lower_cash}, std::nullopt, "US30.CASH", "US30.cash"},
      {"a row's symbol edited", {}, "xauusd.m", "\bM", "xauusd.m"},
      {"typed, nothing listed", {btc}, std::nullopt, "msft", "MSFT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app_state.instruments = c.instruments;
    app.app_state.positions.clear();
    app.active_symbol.reset();
    if (c.row) app.app_state.positions = {position(*c.row)};
    app.select_position_row(c.row ? std::optional<std::size_t>(0) : std::nullopt);
    app.open_order_entry(OrderSide::Buy);
    // A row-filled opening focuses Qty, so "<" returns to Symbol before typing; the trailing Tab
    // leaves Symbol for Qty.
    if (!c.typed.empty()) keys((c.row ? "<" : "") + c.typed + "\t");
    // Quantity 2, then Tab, then price 7, matching the "2.0" and "Some(7.0)" expected.
    keys("2\t7");
    broker->clear_calls();
    press(KeyCode::Enter);
    EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"place_order",
                                                         {"4411002", c.sent, "BUY", "LIMIT", "2.0",
                                                          "Some(7.0)", "DAY", "None", "None"}}}));
  }
}

// A row the broker cannot trade as it shows (a future where orders go out
// as stocks) sends nothing and says why; the symbol typed by hand goes out.
TEST_F(OrderEntryTest, ARowTheBrokerRefusesSendsNothing) {
  broker->edit_script([](FakeBrokerScript& script) {
    script.row_refusal_symbol = "ES";
    script.row_refusal = "ES is a future here; orders go out as US stocks — nothing sent";
  });
  const struct {
    const char* name;
    Focus focus;
    std::string retyped;
    bool sent;
  } cases[] = {
      {"a position row", Focus::Positions, "", false},
      {"an order row", Focus::Orders, "", false},
      {"the symbol typed anew", Focus::Positions, "<\b\bES\t", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.app_state.positions = {position("ES")};
    app.order_map.clear();
    app.order_map.merge(testing::order("1", "t", "ES"));
    app.focus = c.focus;
    // Both tables select row 0, so focus alone decides which row supplies the symbol.
    app.select_position_row(0);
    app.select_order_row(0);
    app.open_order_entry(OrderSide::Sell);
    keys(c.retyped + "1\t5");
    broker->clear_calls();
    press(KeyCode::Enter);
    if (c.sent) {
      EXPECT_EQ(broker->operations(), std::vector<std::string>{"place_order"});
      EXPECT_EQ(app.order_entry.message, "Sent: order placed");
    } else {
      EXPECT_TRUE(broker->calls().empty());
      EXPECT_EQ(app.order_entry.message,
                "ES is a future here; orders go out as US stocks — nothing sent");
    }
  }
}

// Symbol upper-cases ASCII letters and keeps digits, dots, spaces and non-ASCII characters as
// typed. Qty and Price keep only digits and the point, so "1.5 -e" becomes "1.5".
TEST_F(OrderEntryTest, FieldFilters) {
  const struct {
    OrderEntryField field;
    std::u32string typed;
    std::string text;
  } cases[] = {
      {OrderEntryField::Symbol, U"brk.b", "BRK.B"},
      {OrderEntryField::Symbol, U"a1 b", "A1 B"},
      {OrderEntryField::Symbol, U"\u00e9\u00df", "\u00e9\u00df"},  // non-ASCII stays as typed
      {OrderEntryField::Qty, U"1x0", "10"},
      {OrderEntryField::Qty, U"1.5 -e", "1.5"},
      {OrderEntryField::Price, U"12.a5", "12.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fill("", "", "");
    app.order_entry.field = c.field;
    for (char32_t ch : c.typed) app.order_entry_key(KeyEvent::character(ch));
    const auto& form = app.order_entry;
    EXPECT_EQ(c.field == OrderEntryField::Symbol ? form.symbol
              : c.field == OrderEntryField::Qty  ? form.quantity
                                                 : form.price,
              c.text);
  }
}

// "é" is two bytes in UTF-8, yet one Backspace removes it whole. On the Tif toggle, Backspace
// changes neither the text fields nor the toggle.
TEST_F(OrderEntryTest, BackspaceRemovesWholeCharactersAndLeavesToggles) {
  fill("A\u00e9", "", "");
  press(KeyCode::Backspace);
  EXPECT_EQ(app.order_entry.symbol, "A");
  app.order_entry.field = OrderEntryField::Tif;
  press(KeyCode::Backspace);
  EXPECT_EQ(app.order_entry.symbol, "A");
  EXPECT_EQ(app.order_entry.tif, TimeInForce::Day);
}

// Space and Left both flip Type: Limit to Market, then back. Right flips Tif from Day to Gtc and
// leaves Side as it was. On Symbol, Left is ignored and a space is typed as text. The whole form
// is then compared with the expected one, to show nothing else changed.
TEST_F(OrderEntryTest, TogglesFlipOnlyTheirOwnField) {
  fill("", "", "");
  app.order_entry.field = OrderEntryField::Type;
  app.order_entry_key(KeyEvent::character(U' '));
  EXPECT_EQ(app.order_entry.order_type, OrderKind::Market);
  press(KeyCode::Left);
  EXPECT_EQ(app.order_entry.order_type, OrderKind::Limit);
  app.order_entry.field = OrderEntryField::Tif;
  press(KeyCode::Right);
  EXPECT_EQ(app.order_entry.tif, TimeInForce::Gtc);
  EXPECT_EQ(app.order_entry.side, OrderSide::Buy);
  // Left on a text field does nothing; a space there is typed.
  app.order_entry.field = OrderEntryField::Symbol;
  press(KeyCode::Left);
  app.order_entry_key(KeyEvent::character(U' '));
  OrderEntryForm expected;
  expected.symbol = " ";
  expected.tif = TimeInForce::Gtc;
  EXPECT_EQ(app.order_entry, expected);
}

// Tab cycles Symbol, Qty, Price, Side, Type, Tif and back to Symbol, with no subscription for an
// empty symbol. After " ab " is typed, leaving Symbol happens three times: BackTab to Tif,
// Shift+Tab to Tif (Shift+Tab acts as BackTab), and Tab to Qty. That yields three identical
// subscriptions.
TEST_F(OrderEntryTest, FieldCycleAndSubscriptionOnLeavingSymbol) {
  fill("", "", "");
  std::vector<OrderEntryField> visited;
  for (int i = 0; i < 6; ++i) {
    press(KeyCode::Tab);
    visited.push_back(app.order_entry.field);
  }
  EXPECT_EQ(visited, (std::vector<OrderEntryField>{OrderEntryField::Qty, OrderEntryField::Price,
                                                   OrderEntryField::Side, OrderEntryField::Type,
                                                   OrderEntryField::Tif, OrderEntryField::Symbol}));
  EXPECT_TRUE(broker->calls().empty());  // nothing subscribed for an empty symbol

  type(" ab ");
  press(KeyCode::BackTab);
  EXPECT_EQ(app.order_entry.field, OrderEntryField::Tif);
  press(KeyCode::Tab);
  term::Modifiers shift;
  shift.shift = true;
  press(KeyCode::Tab, shift);
  EXPECT_EQ(app.order_entry.field, OrderEntryField::Tif);
  press(KeyCode::Tab);
  press(KeyCode::Tab);
  // Subscribed as typed, outer spaces included, each time Symbol was left.
  const BrokerCall subscribed{"subscribe_quotes", {"[\" AB \"]"}};
  EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{subscribed, subscribed, subscribed}));
}

// Symbol is checked first, then quantity, then price, and each case stops at its first bad field.
// The 400-digit quantity is reported as invalid, while 25 nines and values above 2^53 - 1 get the
// inexact-quantity message. Market orders still check the quantity. "5." is an accepted quantity,
// which lets the last cases reach the price check.
TEST_F(OrderEntryTest, SendValidation) {
  const std::string huge(400, '9');
  const std::string kBeyondExact = "Quantity above 9007199254740991 cannot be sent exactly";
  const struct {
    std::string symbol, quantity, price;
    OrderKind kind;
    std::string message;
  } cases[] = {
      {"", "1", "1", OrderKind::Limit, "Enter symbol"},
      {"  ", "1", "1", OrderKind::Limit, "Enter symbol"},
      {"A", "", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", "  ", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", ".", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", "1.2.3", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", "0", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", "0.0", "1", OrderKind::Limit, "Enter valid quantity"},
      {"A", huge, "1", OrderKind::Limit, "Enter valid quantity"},
      // Past 2^53 - 1 the typed whole number is not the one sent: 25 nines
      // would go out as 1e25, 2^53 + 1 as 2^53.
      {"A", std::string(25, '9'), "1", OrderKind::Limit, kBeyondExact},
      {"A", "9007199254740993", "1", OrderKind::Market, kBeyondExact},
      {"A", "9007199254740992", "1", OrderKind::Limit, kBeyondExact},
      {"A", "5.", "", OrderKind::Limit, "Enter valid price"},
      {"A", "5.", "0", OrderKind::Limit, "Enter valid price"},
      {"A", "5.", huge, OrderKind::Limit, "Enter valid price"},
      {"A", "5.", "1..", OrderKind::Limit, "Enter valid price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " " + c.quantity + " " + c.price);
    fill(c.symbol, c.quantity, c.price);
    app.order_entry.order_type = c.kind;
    press(KeyCode::Enter);
    EXPECT_EQ(app.order_entry.message, c.message);
  }
  // No case, valid or not, reaches the broker.
  EXPECT_TRUE(broker->calls().empty());
}

// Send trims the symbol and upper-cases it ("straße" becomes "STRASSE", "é" becomes "É"). The
// quantity is trimmed and written with a decimal part (" .5 " becomes "0.5", "10" becomes "10.0").
// A Limit price goes out as Some(…), while Market sends None even when the price field holds junk.
// 2^53 - 1 is still accepted. The dialog stays open, and only the message changes.
TEST_F(OrderEntryTest, SendPassesTheOrderAndKeepsTheDialogOpen) {
  const struct {
    std::string symbol, quantity, price;
    OrderKind kind;
    OrderSide side;
    TimeInForce tif;
    std::vector<std::string> args;
  } cases[] = {
      {" a1 b ",
       " .5 ",
       "187.30",
       OrderKind::Limit,
       OrderSide::Buy,
       TimeInForce::Day,
       {"4411002", "A1 B", "BUY", "LIMIT", "0.5", "Some(187.3)", "DAY", "None", "None"}},
      {"stra\u00dfe",
       "5.",
       "",
       OrderKind::Market,
       OrderSide::Sell,
       TimeInForce::Gtc,
       {"4411002", "STRASSE", "SELL", "MARKET", "5.0", "None", "GTC", "None", "None"}},
      {"\u00e9",
       "10",
       "junk",
       OrderKind::Market,
       OrderSide::Buy,
       TimeInForce::Day,
       {"4411002", "\u00c9", "BUY", "MARKET", "10.0", "None", "DAY", "None", "None"}},
      {"A",
       "9007199254740991",
       "",
       OrderKind::Market,
       OrderSide::Buy,
       TimeInForce::Day,
       {"4411002", "A", "BUY", "MARKET", "9007199254740991.0", "None", "DAY", "None", "None"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    broker->clear_calls();
    fill(c.symbol, c.quantity, c.price);
    app.order_entry.order_type = c.kind;
    app.order_entry.side = c.side;
    app.order_entry.tif = c.tif;
    const OrderEntryForm before = app.order_entry;
    press(KeyCode::Enter);
    EXPECT_EQ(broker->calls(), (std::vector<BrokerCall>{{"place_order", c.args}}));
    EXPECT_EQ(app.order_entry.message, "Sent: order placed");
    EXPECT_EQ(app.mode, Mode::OrderEntry);
    OrderEntryForm unchanged = app.order_entry;
    unchanged.message.clear();
    EXPECT_EQ(unchanged, before);
  }
}

// A refused order leaves the dialog open and shows "Error: " followed by the broker error's
// display text.
TEST_F(OrderEntryTest, BrokerFailureIsShownInTheForm) {
  broker->edit_script([](FakeBrokerScript& script) {
    script.place_order = std::unexpected(CoreError::http("rejected"));
  });
  fill("A", "1", "2");
  press(KeyCode::Enter);
  EXPECT_EQ(app.order_entry.message, "Error: " + CoreError::http("rejected").display());
}

}  // namespace
}  // namespace quendrix

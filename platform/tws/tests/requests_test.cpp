/*
 * Checks the request builders, each of which returns the complete framed message or an error kind.
 * Golden bytes are rebuilt field by field with framed_fields. Other tests check that text outside
 * printable ASCII is refused with an escaped display, that server versions gate features and
 * fields, and the exact handshake bytes.
 */
#include "tws/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tws/wire_format.h"

namespace quendrix::tws {
namespace {

using namespace std::string_literals;

// Every field, including the last, is NUL-terminated before framing, the same layout the builders
// must produce.
std::string framed_fields(const std::vector<std::string>& fields) {
  std::string payload;
  for (const auto& f : fields) payload += f + '\0';
  return frame(payload);
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> groups) {
  std::vector<std::string> all;
  for (auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

Contract us_stock(std::string symbol) {
  Contract c;
  c.symbol = std::move(symbol);
  c.sec_type = "STK";
  c.exchange = "SMART";
  c.currency = "USD";
  return c;
}

// Always a BUY of 10 for account DU1, so only the type, limit and tif vary between cases.
Order new_order(std::string type, std::optional<double> limit, std::string tif) {
  Order o;
  o.action = "BUY";
  o.total_quantity = 10;
  o.order_type = std::move(type);
  o.lmt_price = limit;
  o.tif = std::move(tif);
  o.account = "DU1";
  return o;
}

// How TWS's own client writes an unset price that TWS reads as a number.
const std::string kMax = "1.7976931348623157E308";

// placeOrder as TWS reads it at 168 and 176, written out group by group.
std::vector<std::string> place_order_fields(int sv, std::string type, std::string limit,
                                            std::string tif) {
  auto fields = concat({
      {"3", "42"},
      {"0", "AAPL", "STK", "", "", "", "", "SMART", "", "USD", "", "", "", ""},  // strike unset
      {"BUY", "10", type, limit, "", tif, "", "DU1", "", "0", "", "1", "0"},
      {"0", "0", "0", "0", "0", "0"},  // block, sweep, display, trigger, outside RTH, hidden
      {"", "0", "", ""},               // shares allocation, discretionary, good after/till
      {"", "", "", "", ""},            // FA group, method, percentage, profile; model code
      {"0", "", "-1"},                 // short sale slot, location, exempt code
      {"0", "", "", "0", "", "", "0", "0", "", "0"},  // OCA type .. auction strategy
      {"", "", "", "", "", "0"},  // box prices, stock range, override constraints
      {"", "", "", "", "0", ""},  // volatility group
      {"", ""},                   // trail stop price, trailing percent
      {"", "", "", "", "", ""},   // scale sizes, increment, table, active times
      {"", "0", "", "", "0", "0", "", "", "0", "", "0", "0", "0"},  // hedge .. randomize
      {"0", ""},                             // conditions, adjusted order type
      {kMax, kMax, kMax, kMax, kMax, "0"},   // trigger .. trailing amount unset, trailing unit
      {"", "", "", ""},                      // ext operator, soft dollar tier, cash quantity
      {"", "", "", ""},                      // MiFID II fields
      {"0", "0", "0", "", "", "", "0", ""},  // hedge price .. auto cancel parent, error override
  });
  if (sv >= 169) fields.push_back("");  // manual order time
  return fields;
}

TEST(PlaceOrderRequest, GoldenBytesAtServerVersions176And168) {
  struct Case {
    int sv;
    std::string type;
    std::optional<double> limit;
    std::string limit_text;
    std::string tif;
  };
  // An unset limit is written as an empty field, whereas the trigger group writes unset prices as
  // kMax.
  const Case cases[] = {
      {176, "LMT", 150.25, "150.25", "DAY"},
      {176, "MKT", std::nullopt, "", "GTC"},
      {168, "LMT", 150.25, "150.25", "GTC"},
      {168, "MKT", std::nullopt, "", "DAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sv << " " << c.type);
    const auto bytes =
        request::place_order(c.sv, 42, us_stock("AAPL"), new_order(c.type, c.limit, c.tif));
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    EXPECT_EQ(*bytes, framed_fields(place_order_fields(c.sv, c.type, c.limit_text, c.tif)));
  }
}

TEST(PlaceOrderRequest, RefusalsWriteNothing) {
  // A NUL inside the symbol would end the field early and smuggle in an extra field "3". The
  // builder must refuse it as InvalidArgument.
  auto forged = us_stock(
      "AAPL\0"
      "3"s);
  EXPECT_EQ(request::place_order(176, 1, forged, new_order("LMT", 1.0, "DAY")).error().kind,
            TwsErrorKind::InvalidArgument);
  auto account = new_order("LMT", 1.0, "DAY");
  account.account = "DU1\r\n";
  EXPECT_EQ(request::place_order(176, 1, us_stock("AAPL"), account).error().kind,
            TwsErrorKind::InvalidArgument);
  auto fractional = new_order("MKT", std::nullopt, "DAY");
  fractional.total_quantity = 1.5;
  // A fractional quantity is refused at 100 as a ServerVersion error but accepted from 101.
  EXPECT_EQ(request::place_order(100, 1, us_stock("AAPL"), fractional).error().kind,
            TwsErrorKind::ServerVersion);
  EXPECT_TRUE(request::place_order(101, 1, us_stock("AAPL"), fractional).has_value());
  auto combo = us_stock("SPREAD");
  combo.sec_type = "BAG";
  // This only checks that a BAG contract yields no bytes, not which error kind comes back.
  EXPECT_FALSE(request::place_order(176, 1, combo, new_order("LMT", 1.0, "DAY")).has_value());
}

// TWS reads printable ASCII only; anything else is refused before a byte is
// written, and the refusal shows the text without its raw bytes.
TEST(OutgoingText, AnythingButPrintableAsciiIsRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* shown;
  } cases[] = {
      {"UTF-8 letter", "Z\xC3\xBCrich", "Z\\xC3\\xBCrich"},
      {"DEL", "DU1\x7F", "DU1\\x7F"},
      {"a line break", "DU1\r\n", "DU1\\x0D\\x0A"},
      {"a lone high byte", "\x80", "\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = new_order("LMT", 1.0, "DAY");
    order.account = c.text;
    // All three builders must refuse the same text, whether it sits in the contract, in the
    // account or in a search pattern.
    for (const auto& refused :
         {request::place_order(176, 1, us_stock(c.text), new_order("LMT", 1.0, "DAY")),
          request::place_order(176, 1, us_stock("AAPL"), order),
          request::matching_symbols(176, 5, c.text)}) {
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().kind, TwsErrorKind::InvalidArgument);
      EXPECT_NE(refused.error().message.find(c.shown), std::string::npos)
          << refused.error().message;
      EXPECT_NE(refused.error().message.find("only printable ASCII"), std::string::npos);
    }
  }
  // Space and tilde are the ends of the printable range and must be accepted.
  EXPECT_TRUE(request::matching_symbols(176, 5, " !~AZaz09").has_value());
}

TEST(PlaceOrderRequest, BeforeServerVersion145TheMessageVersionComesFirst) {
  const auto bytes = request::place_order(144, 42, us_stock("AAPL"), new_order("MKT", {}, "DAY"));
  ASSERT_TRUE(bytes.has_value());
  // At 144 the first field is followed by the message version 45 and only then by the order id 42.
  EXPECT_EQ(bytes->substr(4, 8), "3\00045\00042\0"s);
}

TEST(SmallRequests, GoldenBytes) {
  struct Case {
    const char* name;
    TwsResult<std::string> bytes;
    std::vector<std::string> fields;
  };
  // cancelOrder gains a trailing empty field from 169, and reqContractDetails gains one at 176.
  // The paired rows pin both edges.
  const Case cases[] = {
      {"cancelOrder 176", request::cancel_order(176, 42, ""), {"4", "1", "42", ""}},
      {"cancelOrder 169", request::cancel_order(169, -1, ""), {"4", "1", "-1", ""}},
      {"cancelOrder 168", request::cancel_order(168, 42, ""), {"4", "1", "42"}},
      {"startApi", request::start_api(2001), {"71", "2", "2001", ""}},
      {"reqManagedAccts", request::managed_accounts(), {"17", "1"}},
      {"reqPositions", request::positions(), {"61", "1"}},
      {"cancelPositions", request::cancel_positions(), {"64", "1"}},
      {"reqCurrentTime", request::current_time(), {"49", "1"}},
      {"reqAccountSummary",
       request::account_summary(1000000001, "All", "NetLiquidation,$LEDGER:ALL"),
       {"62", "1", "1000000001", "All", "NetLiquidation,$LEDGER:ALL"}},
      {"cancelAccountSummary", request::cancel_account_summary(7), {"63", "1", "7"}},
      {"reqAllOpenOrders", request::all_open_orders(), {"16", "1"}},
      {"reqPnL", request::pnl(127, 9, "DU1", ""), {"92", "9", "DU1", ""}},
      {"cancelPnL", request::cancel_pnl(9), {"93", "9"}},
      {"reqMatchingSymbols", request::matching_symbols(108, 5, "AAP"), {"81", "5", "AAP"}},
      {"reqContractDetails 176",
       request::contract_details(176, 6, us_stock("AAPL")),
       {"9", "8", "6", "0", "AAPL", "STK", "", "", "", "", "SMART", "", "USD", "", "", "0", "", "",
        ""}},
      {"reqContractDetails 175",
       request::contract_details(175, 6, us_stock("AAPL")),
       {"9", "8", "6", "0", "AAPL", "STK", "", "", "", "", "SMART", "", "USD", "", "", "0", "",
        ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.bytes.has_value()) << c.bytes.error().text();
    EXPECT_EQ(*c.bytes, framed_fields(c.fields));
  }
}

TEST(SmallRequests, VersionGatesAndTheHandshake) {
  EXPECT_EQ(request::pnl(126, 9, "DU1", "").error().kind, TwsErrorKind::ServerVersion);
  EXPECT_EQ(request::matching_symbols(107, 5, "A").error().kind, TwsErrorKind::ServerVersion);
  // After "API" and a NUL, a big-endian length of 9 prefixes the nine bytes "v100..176", the
  // lowest and highest versions offered.
  EXPECT_EQ(request::handshake(100, 176), "API\0\0\0\0\x09v100..176"s);
  // A NUL in the search pattern would split the field, so it is refused.
  EXPECT_FALSE(request::matching_symbols(176, 5, "A\0B"s).has_value());
}

}  // namespace
}  // namespace quendrix::tws

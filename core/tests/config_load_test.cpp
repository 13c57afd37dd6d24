/*
 * Checks load_config and parse_config against the exact error texts they produce and the Config
 * values they accept. FailureTexts runs a table of documents through load_config from a temporary
 * file, a missing path, a folder or an empty path, and compares the display text in one of three
 * shapes chosen by each case's `at` field. The other tests parse strings directly. One pins the
 * full layout of a positioned error, with its source line and caret marker. The rest compare whole
 * Config values built from defaults plus per-case changes, and check that the shipped example file
 * loads.
 */
#include "config/load_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Replaces every occurrence of `from` in `text`. The search resumes after the inserted text, so a
// replacement that itself contains `from` is not replaced again: replace_all("{path}/x", "{path}",
// "/tmp") gives "/tmp/x".
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Enough for a document to load, as BrokerTableAloneTakesEveryDefault shows, so cases that append
// to it fail only for their own text.
const std::string kBroker = "[broker]\nbase_url = \"https://demo\"\n";

TEST(LoadConfig, FailureTexts) {
  // How the path given to load_config is made: a written file, a name in the temp dir that doesn't
  // exist, the temp dir itself, or no path at all.
  enum class Setup { File, Missing, Folder, EmptyPath };
  struct Case {
    const char* name;
    Setup setup;
    std::string content;
    // Parse failures: "line:column" of the reader's position, or "" when the
    // text carries none. Unused for the other steps.
    const char* at;
    // The message; for File cases with `at` set, the reader's last line.
    std::string expected;
  };
  // Three display shapes follow from `at`. nullptr compares the whole text after "config error: "
  // with {path} filled in. "" expects the parse prefix, the message and a newline with nothing
  // between. "line:column" pins the location header and the last line.
  const Case cases[] = {
      // existence and reading
      {"missing file", Setup::Missing, "", nullptr,
       "Config file not found: {path}. Copy config.example.toml to {path}"},
      {"empty path", Setup::EmptyPath, "", nullptr,
       "Config file not found: . Copy config.example.toml to "},
      {"folder", Setup::Folder, "", nullptr, "Failed to read {path}: Is a directory"},
      {"not UTF-8", Setup::File, kBroker + "theme = \"caf\xE9\"\n", nullptr,
       "Failed to read {path}: stream did not contain valid UTF-8"},

      // missing fields
      {"no broker", Setup::File, "[tui]\nrefresh_ms = 5\n", "", "missing field `broker`"},
      {"no base_url for ibkr", Setup::File, "[broker]\nbroker_type = \"ibkr\"\n", "1:1",
       "missing field `base_url`"},
      {"hotkey without key nor action", Setup::File, kBroker + "[[hotkeys]]\nquantity = 1\n", "3:1",
       "missing field `key`"},
      {"hotkey without action", Setup::File, kBroker + "[[hotkeys]]\nkey = \"k\"\n", "3:1",
       "missing field `action`"},
      {"date-time as broker", Setup::File, "broker = 1979-05-27T07:32:00Z\n", "1:10",
       "missing field `base_url`"},
      {"date-time as hotkey entry", Setup::File, "hotkeys = [1979-05-27]\n" + kBroker, "1:12",
       "missing field `key`"},

      // value types and the found-value descriptions
      {"allow_live as string", Setup::File, kBroker + "[account]\nallow_live = \"a\\\"b\\n\"\n",
       "4:14", "invalid type: string \"a\\\"b\\n\", expected a boolean"},
      {"base_url as boolean", Setup::File, "[broker]\nbase_url = true\n", "2:12",
       "invalid type: boolean `true`, expected a string"},
      {"base_url as array", Setup::File, "[broker]\nbase_url = []\n", "2:12",
       "invalid type: sequence, expected a string"},
      {"id as inline table", Setup::File, kBroker + "[account]\nid = {}\n", "4:6",
       "invalid type: map, expected a string"},
      {"theme as integer", Setup::File, "theme = 7\n" + kBroker, "1:9",
       "invalid type: integer `7`, expected a string"},
      {"negative refresh_ms", Setup::File, kBroker + "[tui]\nrefresh_ms = -5\n", "4:14",
       "invalid value: integer `-5`, expected u64"},
      {"float refresh_ms", Setup::File, kBroker + "[tui]\nrefresh_ms = 1.5\n", "4:14",
       "invalid type: floating point `1.5`, expected u64"},
      {"client_id above i32", Setup::File, kBroker + "client_id = 2147483648\n", "3:13",
       "invalid value: integer `2147483648`, expected i32"},
      {"client_id below i32", Setup::File, kBroker + "client_id = -2147483649\n", "3:13",
       "invalid value: integer `-2147483649`, expected i32"},
      {"client_id as whole float", Setup::File, kBroker + "client_id = 7.0\n", "3:13",
       "invalid type: floating point `7.0`, expected i32"},
      {"quantity as string", Setup::File,
       kBroker + "[[hotkeys]]\nkey = \"k\"\naction = \"a\"\nquantity = \"1\"\n", "6:12",
       "invalid type: string \"1\", expected f64"},
      {"single hotkeys table", Setup::File, kBroker + "[hotkeys]\nkey = \"k\"\n", "3:1",
       "invalid type: map, expected a sequence"},
      {"hotkeys as integer", Setup::File, "hotkeys = 5\n" + kBroker, "1:11",
       "invalid type: integer `5`, expected a sequence"},
      {"broker as string", Setup::File, "broker = \"x\"\n", "1:10",
       "invalid type: string \"x\", expected struct BrokerConfig"},
      {"account as boolean", Setup::File, "account = true\n" + kBroker, "1:11",
       "invalid type: boolean `true`, expected struct AccountConfig"},
      {"tui as float", Setup::File, "tui = 1.5\n" + kBroker, "1:7",
       "invalid type: floating point `1.5`, expected struct TuiConfig"},
      {"hotkey entry as string", Setup::File, "hotkeys = [\"k\"]\n" + kBroker, "1:12",
       "invalid type: string \"k\", expected struct HotkeyBinding"},

      // array forms
      {"empty broker array", Setup::File, "broker = []\n", "1:10",
       "invalid length 1, expected struct BrokerConfig with 6 elements"},
      {"one-value broker array", Setup::File, "broker = [\"ibkr\"]\n", "1:10",
       "invalid length 1, expected struct BrokerConfig with 6 elements"},
      {"empty hotkey array", Setup::File, "hotkeys = [[]]\n" + kBroker, "1:12",
       "invalid length 0, expected struct HotkeyBinding with 4 elements"},
      {"one-value hotkey array", Setup::File, "hotkeys = [[\"k\"]]\n" + kBroker, "1:12",
       "invalid length 1, expected struct HotkeyBinding with 4 elements"},
      {"bad value inside broker array", Setup::File, "broker = [\"dxtrade\", \"u\", 5]\n", "1:27",
       "invalid type: integer `5`, expected a string"},

      // broker kinds
      {"kind in capitals", Setup::File, "[broker]\nbroker_type = \"IBKR\"\nbase_url = \"\"\n",
       "2:15", "unknown variant `IBKR`, expected `dxtrade` or `ibkr`"},
      {"kind table without key", Setup::File, "[broker]\nbroker_type = {}\nbase_url = \"\"\n",
       "2:15", "wanted exactly 1 element, found 0 elements"},
      {"kind table with two keys", Setup::File,
       "[broker]\nbroker_type = { ibkr = {}, dxtrade = {} }\nbase_url = \"\"\n", "2:15",
       "wanted exactly 1 element, more than 1 element"},
      {"kind table with unknown key", Setup::File,
       "[broker]\nbroker_type = { tws = {} }\nbase_url = \"\"\n", "2:15",
       "unknown variant `tws`, expected `dxtrade` or `ibkr`"},
      {"kind with non-empty table", Setup::File,
       "[broker]\nbroker_type = { ibkr = { a = 1 } }\nbase_url = \"\"\n", "2:15",
       "expected empty table"},
      {"kind with non-empty array", Setup::File,
       "[broker]\nbroker_type = { ibkr = [1] }\nbase_url = \"\"\n", "2:15", "expected empty array"},
      {"kind with string value", Setup::File,
       "[broker]\nbroker_type = { ibkr = \"x\" }\nbase_url = \"\"\n", "2:15",
       "expected table, found string"},
      {"kind with date value", Setup::File,
       "[broker]\nbroker_type = { ibkr = 1979-05-27 }\nbase_url = \"\"\n", "2:15",
       "expected table, found datetime"},
      {"kind as integer", Setup::File, "[broker]\nbroker_type = 1\nbase_url = \"\"\n", "2:15",
       "wanted string or table"},
      {"kind as array", Setup::File, "[broker]\nbroker_type = [\"ibkr\"]\nbase_url = \"\"\n",
       "2:15", "wanted string or table"},
      {"kind as date-time", Setup::File,
       "[broker]\nbroker_type = 1979-05-27T07:32:00\nbase_url = \"\"\n", "2:15",
       "wanted string or table"},

      // keys are read in file order; the first failure wins
      {"earlier section wins", Setup::File, "[tui]\nrefresh_ms = -1\n[broker]\nbase_url = 1\n",
       "2:14", "invalid value: integer `-1`, expected u64"},
      {"earlier key wins over sorted order", Setup::File,
       "[broker]\nclient_id = \"a\"\nbroker_type = \"x\"\nbase_url = \"\"\n", "2:13",
       "invalid type: string \"a\", expected i32"},
      {"value error wins over missing field", Setup::File, "[broker]\nbroker_type = \"x\"\n",
       "2:15", "unknown variant `x`, expected `dxtrade` or `ibkr`"},

      // keys defined twice
      {"duplicate at top level", Setup::File, "theme = \"a\"\ntheme = \"b\"\n" + kBroker, "2:9",
       "duplicate key `theme` in document root"},
      {"duplicate in broker", Setup::File, kBroker + "base_url = \"again\"\n", "3:12",
       "duplicate key `base_url` in table `broker`"},
      {"duplicate in inline table", Setup::File,
       "broker = { base_url = \"a\", base_url = \"b\" }\n", "1:39",
       "duplicate key `base_url` in table `broker`"},
      {"duplicate in hotkey entry", Setup::File,
       kBroker + "[[hotkeys]]\nkey = \"a\"\nkey = \"b\"\n", "5:7",
       "duplicate key `key` in table `hotkeys`"},
      {"section header twice", Setup::File, kBroker + "[broker]\n", "3:1",
       "duplicate key `broker` in document root"},
      {"dotted key over a value", Setup::File, kBroker + "client_id = 1\nclient_id.x = 2\n", "4:1",
       "duplicate key `client_id` in table `broker`"},

      // the reader's own syntax messages pass through
      {"syntax error", Setup::File, "broker = = 1\n", "1:10",
       "Error while parsing value: could not determine value type"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case, so each case writes its own config.toml.
    TempDir dir;
    fs::path path;
    switch (c.setup) {
      case Setup::File:
        path = dir.write("config.toml", c.content);
        break;
      case Setup::Missing:
        path = dir.path() / "absent.toml";
        break;
      case Setup::Folder:
        path = dir.path();
        break;
      // path stays default-constructed, so load_config sees an empty path and names it as nothing
      // in both places of the message.
      case Setup::EmptyPath:
        break;
    }
    const auto loaded = load_config(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind(), CoreErrorKind::Config);
    const std::string display = loaded.error().display();

    // Whole-text check: the missing-file message names the path twice, and every {path} is filled
    // in.
    if (c.at == nullptr) {
      EXPECT_EQ(display, "config error: " + replace_all(c.expected, "{path}", path.string()));
      continue;
    }
    const std::string prefix = "config error: Failed to parse " + path.string() + ": ";
    // An empty `at` marks errors the reader can't place, like the missing broker table: no
    // location and no excerpt.
    if (*c.at == '\0') {
      EXPECT_EQ(display, prefix + c.expected + "\n");
      continue;
    }
    const std::string at = c.at;
    const std::string header = "TOML parse error at line " + at.substr(0, at.find(':')) +
                               ", column " + at.substr(at.find(':') + 1) + "\n";
    // The excerpt and caret lines between header and message are left to
    // PositionedErrorShowsLineAndMarker.
    EXPECT_EQ(display.substr(0, prefix.size() + header.size()), prefix + header) << display;
    EXPECT_TRUE(display.ends_with("\n" + c.expected + "\n")) << display;
  }
}

// Column 13 sits on the opening quote after the 12 characters of "client_id = ". The three carets
// cover the three characters of "ü" with its quotes, so markers count characters rather than
// bytes. The trailing comment is shown but not marked.
TEST(LoadConfig, PositionedErrorShowsLineAndMarker) {
  const auto loaded = parse_config("[broker]\nbase_url = \"ü\"\nclient_id = \"ü\" # x\n", "c.toml");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().display(),
            "config error: Failed to parse c.toml: TOML parse error at line 3, column 13\n"
            "  |\n"
            "3 | client_id = \"ü\" # x\n"
            "  |             ^^^\n"
            "invalid type: string \"ü\", expected i32\n");
}

// No hotkeys key at all gives the six defaults, whereas "hotkeys = []" in AcceptedForms gives
// none.
TEST(LoadConfig, BrokerTableAloneTakesEveryDefault) {
  const auto loaded = parse_config("[broker]\nbase_url = \"https://demo\"\n", "c.toml");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  const Config& config = *loaded;
  EXPECT_EQ(config.broker.broker_type, BrokerType::Dxtrade);
  EXPECT_EQ(config.broker.base_url, "https://demo");
  EXPECT_FALSE(config.broker.gateway_address);
  EXPECT_FALSE(config.broker.client_id);
  EXPECT_FALSE(config.broker.username);
  EXPECT_FALSE(config.broker.password);
  EXPECT_FALSE(config.account.id);
  EXPECT_FALSE(config.account.allow_live);
  EXPECT_EQ(config.tui.refresh_ms, 100u);
  EXPECT_FALSE(config.tui.debug_log);
  EXPECT_FALSE(config.theme);
  // Fields in order are key, action, quantity and price_offset, the same order the positional
  // hotkey arrays in AcceptedForms use.
  const std::vector<HotkeyBinding> defaults = {
      {"Shift+!", "limit_buy", 1.0, std::nullopt},
      {"Shift+@", "limit_buy", 2.0, std::nullopt},
      {"Alt+1", "limit_sell", 1.0, 0.05},
      {"Alt+2", "limit_sell", 2.0, 0.05},
      {"Shift+C", "close_half", std::nullopt, std::nullopt},
      {"Shift+X", "close_position", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(config.hotkeys, defaults);
  EXPECT_EQ(default_hotkeys(), defaults);
}

TEST(LoadConfig, AcceptedForms) {
  // Every expected Config starts from the defaults with base_url "u"; each case's lambda then sets
  // only what its document changes.
  const auto base = [] {
    Config config;
    config.broker.base_url = "u";
    return config;
  };
  struct Case {
    const char* name;
    std::string document;
    Config expected;
  };
  std::vector<Case> cases;
  // Builds the expected value at once, so a case reads as a document plus the differences it
  // makes.
  const auto add = [&](const char* name, std::string document, auto change) {
    Config expected = base();
    change(expected);
    cases.push_back({name, std::move(document), std::move(expected)});
  };
  const std::string broker = "[broker]\nbase_url = \"u\"\n";

  // An empty base_url is a given value and loads, unlike a missing one, which FailureTexts shows
  // refused.
  add("kind ibkr with empty base_url", "[broker]\nbroker_type = \"ibkr\"\nbase_url = \"\"\n",
      [](Config& c) {
        c.broker.broker_type = BrokerType::Ibkr;
        c.broker.base_url = "";
      });
  add("kind as table with empty inline table",
      "[broker]\nbroker_type = { ibkr = {} }\nbase_url = \"u\"\n",
      [](Config& c) { c.broker.broker_type = BrokerType::Ibkr; });
  // dxtrade is the default kind, so the expected value is unchanged.
  add("kind as table with empty array",
      "[broker]\nbroker_type = { dxtrade = [] }\nbase_url = \"u\"\n", [](Config&) {});
  // A header table under broker_type picks the kind the same way the inline form does.
  add("kind as header table", "[broker]\nbase_url = \"u\"\n[broker.broker_type.ibkr]\n",
      [](Config& c) { c.broker.broker_type = BrokerType::Ibkr; });
  // Root-level dotted keys fill the broker table. 2147483647 is the top of i32, one below the
  // value FailureTexts refuses.
  add("dotted keys", "broker.base_url = \"u\"\nbroker.client_id = 2147483647\n",
      [](Config& c) { c.broker.client_id = 2147483647; });
  // -2147483648 is the bottom of i32, and empty strings load as set values rather than absent
  // ones.
  add("every broker key",
      "[broker]\nbase_url = 'u'\ngateway_address = \"\"\nclient_id = -2147483648\n"
      "username = \"me\"\npassword = \"\"\n",
      [](Config& c) {
        c.broker.gateway_address = "";
        c.broker.client_id = -2147483648;
        c.broker.username = "me";
        c.broker.password = "";
      });
  // Sections given as arrays fill fields by position. The broker order is kind, base_url,
  // gateway_address, client_id, username, password, and fields past the array's end keep their
  // defaults.
  add("section arrays", "broker = [\"ibkr\", \"u\", \"h:1\"]\naccount = [\"\", true]\ntui = [0]\n",
      [](Config& c) {
        c.broker.broker_type = BrokerType::Ibkr;
        c.broker.gateway_address = "h:1";
        c.account = {"", true};
        c.tui.refresh_ms = 0;
      });
  // Elements past the last field are dropped without error: the broker array's seventh and eighth,
  // and the tui array's third.
  add("values beyond the last field are ignored",
      "broker = [\"dxtrade\", \"u\", \"g\", 1, \"n\", \"p\", {}, 7]\ntui = [5, \"d.log\", true]\n",
      [](Config& c) {
        c.broker = {BrokerType::Dxtrade, "u", "g", 1, "n", "p"};
        c.tui = {5, "d.log"};
      });
  // One hotkeys array may mix positional entries with inline tables whose keys come in any order;
  // the integer quantity 3 reads as 3.0.
  add("hotkeys as arrays and inline tables",
      "hotkeys = [[\"k\", \"limit_buy\", 3, -0.5], { action = \"x\", key = \"y\" }]\n" + broker,
      [](Config& c) {
        c.hotkeys = {{"k", "limit_buy", 3.0, -0.5}, {"y", "x", std::nullopt, std::nullopt}};
      });
  // Any [[hotkeys]] entry replaces the defaults instead of adding to them, and action names aren't
  // checked at load: "nonsense" is taken as written.
  add("two hotkey headers replace the defaults",
      broker +
          "[[hotkeys]]\nkey = \"F1\"\naction = \"close_half\"\n[[hotkeys]]\nkey = \"F2\"\n"
          "action = \"nonsense\"\nprice_offset = 1\n",
      [](Config& c) {
        c.hotkeys = {{"F1", "close_half", std::nullopt, std::nullopt},
                     {"F2", "nonsense", std::nullopt, 1.0}};
      });
  add("empty hotkeys means none", "hotkeys = []\n" + broker, [](Config& c) { c.hotkeys.clear(); });
  add("tui with only debug_log", broker + "[tui]\ndebug_log = \"~/q.log\"\n",
      [](Config& c) { c.tui.debug_log = "~/q.log"; });
  // A date or time where a section belongs reads as an empty section. Here account and tui keep
  // their defaults, while the same at broker fails on its missing base_url in FailureTexts.
  add("date-time sections take defaults", "account = 1979-05-27\ntui = 07:32:00\n" + broker,
      [](Config&) {});
  // Unknown root keys, unknown keys in known tables and unknown nested tables are skipped,
  // whatever their values.
  add("unknown keys and tables are skipped",
      "colour = 1\n" + broker + "extra = [1, 2]\n[tui]\nfps = \"x\"\n[brokers.a.b]\nc = 1\n",
      [](Config&) {});
  add("theme and account", "theme = \"dark\"\n" + broker + "[account]\nid = \"\"\n", [](Config& c) {
    c.theme = "dark";
    c.account.id = "";
  });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = parse_config(c.document, "c.toml");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    // Compares the whole Config, so a field set by mistake fails as surely as one left out.
    EXPECT_EQ(*loaded, c.expected);
  }
}

// Needs QUENDRIX_SOURCE_DIR pointing at the source tree; the example must load with no credentials
// filled in and exactly the default hotkeys.
TEST(LoadConfig, ExampleFileLoads) {
  const char* source_dir = std::getenv("QUENDRIX_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  const auto loaded = load_config(fs::path(source_dir) / "config.example.toml");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  EXPECT_FALSE(loaded->broker.username);
  EXPECT_FALSE(loaded->broker.password);
  EXPECT_EQ(loaded->hotkeys, default_hotkeys());
}

}  // namespace
}  // namespace quendrix

/*
 * Tests parse_command_line on argument vectors whose first word is the program name. An accepted
 * line yields optional config and debug_log paths and writes nothing to either stream. Help and
 * rejections yield no line; they give an exit status as the error, with text on out for help or on
 * err for a rejection.
 */
#include "startup/command_line.h"

#include <sstream>

#include <gtest/gtest.h>

namespace quendrix {
namespace {

// A value given as empty stays "" and is not nullopt. Values are taken in the separate-word form,
// the "=" form, and the short form attached to its option, as in "-cx.toml".
TEST(CommandLine, GivenValuesAreKeptEvenWhenEmpty) {
  const struct {
    std::vector<std::string> words;
    std::optional<std::string> config;
    std::optional<std::string> debug_log;
  } cases[] = {
      {{"quendrix-tui"}, std::nullopt, std::nullopt},
      {{"quendrix-tui", "-c", ""}, "", std::nullopt},
      {{"quendrix-tui", "--config", "a b.toml", "--debug-log", ""}, "a b.toml", ""},
      {{"quendrix-tui", "--debug-log=~/d.log", "-cx.toml"}, "x.toml", "~/d.log"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const auto line = parse_command_line(c.words, out, err);
    ASSERT_TRUE(line.has_value()) << err.str();
    EXPECT_EQ(line->config, c.config);
    EXPECT_EQ(line->debug_log, c.debug_log);
    EXPECT_EQ(out.str() + err.str(), "");
  }
}

// --help prints on out and gives 0. An unknown option, a missing value, and the byte-string value
// in the last case each print on err and give 2.
TEST(CommandLine, HelpAndRejectionsGiveTheirExitStatus) {
  const struct {
    std::vector<std::string> words;
    int status;
    bool help_on_out;
  } cases[] = {
      {{"quendrix-tui", "--help"}, 0, true},
      {{"quendrix-tui", "-V"}, 2, false},
      {{"quendrix-tui", "-c"}, 2, false},
      {{"quendrix-tui", "--debug-log", "\xC3"}, 2, false},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const auto line = parse_command_line(c.words, out, err);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), c.status);
    EXPECT_EQ(out.str().empty(), !c.help_on_out);
    EXPECT_EQ(err.str().empty(), c.help_on_out);
  }
}

}  // namespace
}  // namespace quendrix

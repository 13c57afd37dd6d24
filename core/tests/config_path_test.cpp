/*
 * Tests that config_path_from builds the configuration path by joining the given APPDATA value
 * with a quendrix folder and config.toml, and that an unset or invalid value yields a config error
 * instead of a path.
 */
#include "config/config_path.h"

#include <gtest/gtest.h>

namespace quendrix {
namespace {

TEST(ConfigPath, JoinsAppdataWithFolderAndFileName) {
  // The cases show how the join behaves. A trailing separator is not doubled. An empty value gives
  // a relative path. A backslash-style base keeps its backslashes and gets forward slashes
  // appended, so the join does not rewrite separators.
  const struct {
    std::optional<std::string_view> appdata;
    std::string path;
  } cases[] = {
      {"/home/u/.config", "/home/u/.config/quendrix/config.toml"},
      {"/home/u/.config/", "/home/u/.config/quendrix/config.toml"},
      {"relative", "relative/quendrix/config.toml"},
      {"", "quendrix/config.toml"},
      {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming/quendrix/config.toml"},
  };
  for (const auto& c : cases) {
    const auto path = config_path_from(c.appdata);
    ASSERT_TRUE(path.has_value()) << *c.appdata;
    EXPECT_EQ(path->string(), c.path);
  }
}

TEST(ConfigPath, UnsetOrInvalidAppdataFails) {
  for (const auto appdata :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{"/home/\xFF"}}) {
    const auto path = config_path_from(appdata);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().display(), "config error: Cannot determine APPDATA directory");
  }
}

}  // namespace
}  // namespace quendrix

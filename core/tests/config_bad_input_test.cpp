// Configuration text and files that must end in a Config error, never in a
// crash, a hang or a swollen process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/load_config.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

// A complete broker section, so each document fails for what follows it rather than for a missing
// field.
const std::string kBroker = "[broker]\nbase_url = \"u\"\n";

// Joins `parts` copies of `part` with dots: dotted("a", 3) is "a.a.a".
std::string dotted(const std::string& part, int parts) {
  std::string key = part;
  for (int i = 1; i < parts; ++i) key += "." + part;
  return key;
}

TEST(ConfigBadInput, RefusedBeforeTheReader) {
  struct Case {
    const char* name;
    std::string document;
    const char* at;  // "line, column" of the reader text
    const char* message;
  };
  const char* too_deep = "a dotted key may have at most 128 parts";
  const char* non_ascii = "characters beyond ASCII are allowed only in strings and comments";
  const std::vector<Case> cases = {
      {"key of 40,000 parts", kBroker + dotted("a", 40000) + " = 1\n", "line 3, column 1",
       too_deep},
      {"quoted parts count", kBroker + "x = 1\n" + dotted("\"a\"", 40000) + " = 1\n",
       "line 4, column 1", too_deep},
      {"table header of 40,000 parts", kBroker + "[" + dotted("t", 40000) + "]\n",
       "line 3, column 2", too_deep},
      {"array of tables header", kBroker + "[[ " + dotted("t", 129) + " ]]\n", "line 3, column 4",
       too_deep},
      {"key inside an inline table", kBroker + "t = { " + dotted("k", 129) + " = 1 }\n",
       "line 3, column 7", too_deep},
      {"bare key with a letter beyond ASCII", "caf\xC3\xA9.toml", "line 1, column 4", non_ascii},
      {"after a value", kBroker + "x = 1\xC3\xA9\n", "line 3, column 6", non_ascii},
      {"escaped in a multi-line string", kBroker + "x = \"\"\"\\\xC3\xA9\"\"\"\n",
       "line 3, column 9", "invalid escape sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = parse_config(c.document, "c.toml");
    ASSERT_FALSE(loaded.has_value());
    const std::string display = loaded.error().display();
    // Only the first and last lines are pinned, and failure output is cut to 200 characters so a
    // 40,000-part key doesn't flood the log.
    EXPECT_TRUE(display.starts_with(std::string("config error: Failed to parse c.toml: "
                                                "TOML parse error at ") +
                                    c.at + "\n"))
        << display.substr(0, 200);
    EXPECT_TRUE(display.ends_with(std::string("\n") + c.message + "\n")) << display.substr(0, 200);
  }
}

// Near misses that must still load: exactly 128 parts, non-ASCII inside strings, comments and
// multi-line strings, and a leading byte order mark.
TEST(ConfigBadInput, WhatTheGuardLetsThrough) {
  struct Case {
    const char* name;
    std::string document;
    std::string theme;
  };
  // theme comes before the broker header so that it is a root key rather than one of the broker
  // table's keys.
  const std::vector<Case> cases = {
      {"key of 128 parts", "theme = \"t\"\n" + dotted("a", 128) + " = 1\n" + kBroker, "t"},
      {"float and date values",
       "theme = \"t\"\nx = [1.5, 2.5e3]\nd = 1979-05-27T07:32:00Z\n" + kBroker, "t"},
      {"text beyond ASCII in strings and comments",
       "theme = 'caf\xC3\xA9' # \xE2\x82\xAC\n" + kBroker, "caf\xC3\xA9"},
      {"after a line-ending backslash",
       "theme = \"\"\"a\\\n   \xC3\xA9\xEF\xAC\x80\"\"\"\n" + kBroker, "a\xC3\xA9\xEF\xAC\x80"},
      {"multi-line literal", "theme = '''\xC3\xA9'''\n" + kBroker, "\xC3\xA9"},
      {"byte order mark", "\xEF\xBB\xBFtheme = \"t\"\n" + kBroker, "t"},
  };
  // Each document must load and give its theme back byte for byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto loaded = parse_config(c.document, "c.toml");
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    EXPECT_EQ(loaded->theme, c.theme);
  }
}

// The first document is built with an explicit length so its embedded zero bytes stay in.
TEST(ConfigBadInput, MalformedHeadersAreParseErrors) {
  // Input on which the reader's debug assertions used to stop the program.
  for (const std::string& document :
       {std::string("[(\0\0\0\0\0\0\0[", 10), std::string("[(]"), kBroker + "[[\x01]]\n"}) {
    const auto loaded = parse_config(document, "c.toml");
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().display().starts_with(
        "config error: Failed to parse c.toml: TOML parse error at line"))
        << loaded.error().display();
  }
}

// load_config turns down a FIFO, a device and an oversized file, each with its own reason after
// the path.
TEST(ConfigBadInput, OnlyRegularFilesOfBoundedSizeAreRead) {
  testing::TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto large = dir.path() / "large.toml";
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // One byte past kMaxConfigFileBytes.
    ASSERT_EQ(::ftruncate(fd, kMaxConfigFileBytes + 1), 0);  // sparse
    ::close(fd);
  }
  struct Case {
    std::string path;
    const char* reason;
  };
  // /dev/zero is a character device, and reading it would never reach an end.
  const std::vector<Case> cases = {
      {fifo.string(), "not a regular file"},  // opened without waiting for a writer
      {"/dev/zero", "not a regular file"},
      {large.string(), "the file is larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto loaded = load_config(c.path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().display(), "config error: Failed to read " + c.path + ": " + c.reason);
  }
}

}  // namespace
}  // namespace quendrix

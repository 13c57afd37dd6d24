/*
 * Tests serialize_config and save_config: the exact TOML layout and key order they write, and that
 * saved text parses back through parse_config and load_config as the same configuration without
 * credentials. It also covers how the target path is chosen, and that the failures tried here
 * leave an existing file unchanged with no temporary file beside it. These failures are a bad
 * folder, an unserializable value, a non-regular target, a full disk and a size limit. Tests that
 * change process limits, folder modes or the user run the save in a child from run_in_child, so
 * those changes stay out of the test process.
 */
#include "config/save_config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "config/load_config.h"
#include "limited_child.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Non-finite values are written and read back too; NaN needs same_config because it never compares
// equal to itself.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Only base_url is set. Every other field keeps its default, which AbsentKeysAndEmptyHotkeys shows
// as broker_type dxtrade, allow_live false and refresh_ms 100.
Config with_broker(std::string base_url) {
  Config config;
  config.broker.base_url = std::move(base_url);
  return config;
}

// NaN never equals itself: compare two configurations with every pair of
// NaNs in the same place taken as equal.
bool same_config(Config a, Config b) {
  // The size check comes first so the index loop below stays within both hotkey lists.
  if (a.hotkeys.size() != b.hotkeys.size()) return false;
  // Both values become 0.0 only when both are NaN, so NaN against a number, or against nothing,
  // still differs. a and b are taken by value, so this rewriting never touches the caller's
  // configurations.
  auto tame = [](std::optional<double>& x, std::optional<double>& y) {
    if (x && y && std::isnan(*x) && std::isnan(*y)) x = y = 0.0;
  };
  for (std::size_t i = 0; i < a.hotkeys.size(); ++i) {
    tame(a.hotkeys[i].quantity, b.hotkeys[i].quantity);
    tame(a.hotkeys[i].price_offset, b.hotkeys[i].price_offset);
  }
  return a == b;
}

// This is what a save followed by a load must give: username and password are not written to the
// file, so the loaded config has both unset.
Config without_credentials(Config config) {
  config.broker.username.reset();
  config.broker.password.reset();
  return config;
}

// Pins the exact text. Top-level keys come before tables, and the tables follow in the order
// broker, account, tui, then one [[hotkeys]] per binding in list order. The username and password
// are set but absent, an unset quantity or price_offset is left out, and 1.0 keeps its decimal
// point so it stays a float.
TEST(SaveConfig, LayoutAndKeyOrder) {
  Config config = with_broker("https://trade.example.com");
  config.broker.broker_type = BrokerType::Ibkr;
  config.broker.gateway_address = "127.0.0.1:4002";
  config.broker.client_id = -7;
  config.broker.username = "alice";
  config.broker.password = "secret";
  config.account = {"ACC-1", true};
  config.tui = {250, "/tmp/q.log"};
  config.hotkeys = {{"Shift+!", "limit_buy", 1.0, std::nullopt},
                    {"Alt+1", "limit_sell", 2.5, 0.05},
                    {"Shift+X", "close_position", std::nullopt, std::nullopt}};
  config.theme = "dark";

  EXPECT_EQ(serialize_config(config).value(),
            "theme = \"dark\"\n"
            "\n"
            "[broker]\n"
            "broker_type = \"ibkr\"\n"
            "base_url = \"https://trade.example.com\"\n"
            "gateway_address = \"127.0.0.1:4002\"\n"
            "client_id = -7\n"
            "\n"
            "[account]\n"
            "id = \"ACC-1\"\n"
            "allow_live = true\n"
            "\n"
            "[tui]\n"
            "refresh_ms = 250\n"
            "debug_log = \"/tmp/q.log\"\n"
            "\n"
            "[[hotkeys]]\n"
            "key = \"Shift+!\"\n"
            "action = \"limit_buy\"\n"
            "quantity = 1.0\n"
            "\n"
            "[[hotkeys]]\n"
            "key = \"Alt+1\"\n"
            "action = \"limit_sell\"\n"
            "quantity = 2.5\n"
            "price_offset = 0.05\n"
            "\n"
            "[[hotkeys]]\n"
            "key = \"Shift+X\"\n"
            "action = \"close_position\"\n");
}

// With no hotkeys there is no [[hotkeys]] table, so the empty array is written as a top-level key
// ahead of theme. Unset gateway_address, client_id, account id and debug_log are omitted, while
// base_url is written even when empty.
TEST(SaveConfig, AbsentKeysAndEmptyHotkeys) {
  Config config = with_broker("");
  config.hotkeys.clear();
  config.theme = "plain";
  EXPECT_EQ(serialize_config(config).value(),
            "hotkeys = []\n"
            "theme = \"plain\"\n"
            "\n"
            "[broker]\n"
            "broker_type = \"dxtrade\"\n"
            "base_url = \"\"\n"
            "\n"
            "[account]\n"
            "allow_live = false\n"
            "\n"
            "[tui]\n"
            "refresh_ms = 100\n");
}

// Each text serves as both key and action, and each number as quantity with its negation as
// price_offset. One config thus checks the escaping of quotes, backslashes, control characters and
// an embedded NUL. It also checks signed zero, a subnormal, the largest double, both infinities
// and NaN.
TEST(SaveConfig, TextsAndFloatsReadBackUnchanged) {
  // The std::string built with length 12 keeps the embedded NUL and the bytes after it, which a
  // plain literal would cut off at the NUL.
  const std::string texts[] = {
      "",
      "say \"hi\"",
      "C:\\Users\\u\\AppData",
      "tab\tnew\nline\rcr\bff\f",
      std::string("\x01\x1F\x7F nul\0end", 12),
      "'''\"\"\" # not a comment = [not] {a table}",
      "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80",
  };
  // 0.1 + 0.2 is not exactly 0.3, so this value only reads back equal if enough digits are
  // written.
  const double numbers[] = {1.0,         -0.0, 0.05,   0.1 + 0.2,
                            1e20,        1e-5, 5e-324, 1.7976931348623157e308,
                            123456789.0, kInf, -kInf,  kNan};
  Config config = with_broker("x");
  config.hotkeys.clear();
  for (const auto& text : texts) config.hotkeys.push_back({text, text, std::nullopt, std::nullopt});
  for (const double number : numbers) config.hotkeys.push_back({"k", "a", number, -number});

  auto saved = serialize_config(config);
  ASSERT_TRUE(saved);
  auto loaded = parse_config(*saved, "saved");
  ASSERT_TRUE(loaded) << loaded.error().display() << "\n" << *saved;
  EXPECT_TRUE(same_config(*loaded, config)) << *saved;
  // operator== treats 0.0 and -0.0 as equal, so signbit checks that the sign of zero survived. The
  // -0.0 entry has quantity -0.0 and price_offset 0.0, whose signs must still differ after
  // loading.
  for (const auto& binding : loaded->hotkeys) {
    if (binding.quantity && *binding.quantity == 0.0) {
      EXPECT_TRUE(std::signbit(*binding.quantity) != std::signbit(*binding.price_offset));
    }
  }
}

// Each case goes through a real file: save_config writes it and load_config reads it back. The
// result must equal the input with its credentials dropped.
TEST(SaveConfig, SavedFilesLoadBackAsTheSameConfiguration) {
  struct Case {
    const char* name;
    Config config;
  };
  std::vector<Case> cases;
  cases.push_back({"defaults", with_broker("https://demo.example.com")});
  {
    Config c = with_broker("u");
    c.hotkeys.clear();
    c.theme = "dark";
    cases.push_back({"empty hotkeys with a theme", c});
  }
  {
    Config c = with_broker("");
    c.broker.broker_type = BrokerType::Ibkr;
    // client_id at the int32 minimum and refresh_ms at the int64 maximum are edge values that
    // still save. The uint64 maximum is refused in FailuresLeaveTheFileAsItWas.
    c.broker.client_id = std::numeric_limits<std::int32_t>::min();
    c.account.id = "";
    c.tui.refresh_ms = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    c.tui.debug_log = "";
    cases.push_back({"ibkr, extremes and empty texts", c});
  }
  {
    // A backslash and a quote in base_url check escaping; the quoted password is also given but
    // must not reach the file.
    Config c = with_broker("https://x\\y\"z");
    c.broker.username = "alice";
    c.broker.password = "pa\"ss";
    c.hotkeys = {{"Shift+!", "limit_buy", kNan, kInf}, {"Alt+2", "limit_sell", -kInf, 0.05}};
    cases.push_back({"credentials and non-finite quantities", c});
  }

  TempDir dir;
  for (const auto& c : cases) {
    // Every case writes the same file, so each save replaces the previous case's content.
    const auto file = dir.path() / "config.toml";
    ASSERT_TRUE(save_config(c.config, file)) << c.name;
    EXPECT_EQ(read_file(file).find("username"), std::string::npos) << c.name;
    EXPECT_EQ(read_file(file).find("password"), std::string::npos) << c.name;
    auto loaded = load_config(file);
    ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().display();
    EXPECT_TRUE(same_config(*loaded, without_credentials(c.config))) << c.name;
  }
}

TEST(SaveConfig, TargetChoiceAndFolders) {
  TempDir dir;
  const Config config = with_broker("https://x");
  // With APPDATA unset, a save with no target fails with the same message config_path_from gives.
  const testing::ScopedEnv appdata("APPDATA", std::nullopt);
  EXPECT_EQ(save_config(config).error(), CoreError::config("Cannot determine APPDATA directory"));

  // An empty target path falls back to APPDATA/quendrix/config.toml, and the missing folders on
  // the way are created.
  appdata.set((dir.path() / "appdata").string());
  ASSERT_TRUE(save_config(config, fs::path()));
  EXPECT_TRUE(load_config(dir.path() / "appdata" / "quendrix" / "config.toml"));

  // Missing parent folders a and b are created for an explicit target too.
  ASSERT_TRUE(save_config(config, dir.path() / "a" / "b" / "c.toml"));
  EXPECT_TRUE(load_config(dir.path() / "a" / "b" / "c.toml"));

  // A bare file name with no parent folder is saved relative to the working directory, which is
  // put back right after the save.
  const auto cwd = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(save_config(config, fs::path("bare.toml")));
  fs::current_path(cwd);
  EXPECT_TRUE(load_config(dir.path() / "bare.toml"));
}

// Each failure is tried against existing content or an empty folder. Afterwards config.toml still
// holds the old content and folder.toml is still empty, so neither a failed serialization nor a
// failed write touched them.
TEST(SaveConfig, FailuresLeaveTheFileAsItWas) {
  TempDir dir;
  const auto blocker = dir.write("blocker", "not a folder");
  const auto existing = dir.write("config.toml", "old content");
  fs::create_directory(dir.path() / "folder.toml");
  Config too_big = with_broker("x");
  // The uint64 maximum lies beyond the signed 64-bit range of a TOML integer, so serialization
  // fails before the existing file is touched.
  too_big.tui.refresh_ms = std::numeric_limits<std::uint64_t>::max();
  Config not_text = with_broker("x");
  not_text.theme = "bad \xFF byte";

  const struct {
    const char* name;
    Config config;
    fs::path target;
    std::string message;
  } cases[] = {
      {"parent is a file", with_broker("x"), blocker / "config.toml",
       "Failed to create config directory " + blocker.string() + ": Not a directory"},
      {"target is a folder", with_broker("x"), dir.path() / "folder.toml",
       "Failed to write " + (dir.path() / "folder.toml").string() + ": Is a directory"},
      {"integer too big", too_big, existing,
       "Failed to serialize config: `tui.refresh_ms` = 18446744073709551615 is out of range for a "
       "TOML integer"},
      {"text not UTF-8", not_text, existing,
       "Failed to serialize config: the text of `theme` is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    // The message puts the system's error text after the path, for example "Not a directory" when
    // the parent is a regular file.
    EXPECT_EQ(save_config(c.config, c.target).error(), CoreError::config(c.message)) << c.name;
  }
  EXPECT_EQ(read_file(existing), "old content");
  EXPECT_EQ(fs::directory_iterator(dir.path() / "folder.toml"), fs::directory_iterator());
}

// Anything but a regular file is refused without opening it for writing: a
// FIFO nobody reads would hold the open for good (the alarm fails the test).
TEST(SaveConfig, OnlyARegularFileIsWritten) {
  TempDir dir;
  const auto fifo = dir.path() / "config.fifo";
  // The symlink to the FIFO must give the same FIFO reason, so the target's type is judged after
  // following the link.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto link = dir.path() / "link.toml";
  fs::create_symlink(fifo, link);
  const struct {
    fs::path target;
    std::string why;
  } cases[] = {
      {fifo, "it is a FIFO"},
      {link, "it is a FIFO"},
      {"/dev/null", "it is a terminal or other character device"},
  };
  for (const auto& c : cases) {
    // The alarm set around each save turns a hang on opening the FIFO into SIGALRM, which ends the
    // test process instead of blocking; alarm(0) cancels it once the call returns.
    SCOPED_TRACE(c.target.string());
    ::alarm(30);
    const auto saved = save_config(with_broker("x"), c.target);
    ::alarm(0);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              CoreError::config("Failed to write " + c.target.string() + ": " + c.why +
                                "; only a regular file can hold the configuration"));
  }
  // The FIFO and the link keep their types, so the refusal replaced neither with a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(link));
}

// A write that fails half-way (here: the file-size limit) must leave the old
// file whole and no temporary file behind.
TEST(SaveConfig, FailedWriteKeepsTheOldFileWhole) {
  TempDir dir;
  const auto file = dir.write("config.toml", "old content");
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // SIGXFSZ is ignored so that passing the file-size limit makes the write fail with "File too
  // large" instead of killing the process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = old_limit;
  // 16 bytes is less than the serialized configuration, so the write fails part-way through.
  tiny.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);

  // The limit and the handler are restored right after the call, before any assertion can end the
  // test early.
  auto result = save_config(with_broker("https://x"), file);

  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            CoreError::config("Failed to write " + file.string() + ": File too large"));
  EXPECT_EQ(read_file(file), "old content");
  // Only config.toml may remain; any temporary file used for the write must have been removed.
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{file});
}

// No room left on the disk (or, where the test may not mount, a file-size
// limit): both ways of saving fail with the system's reason and leave the old
// file whole, with no temporary file beside it.
TEST(SaveConfig, NoRoomLeftKeepsTheOldFileWhole) {
  // The old 2000-byte theme fits in the room left over, but the new 20000-byte theme does not.
  Config old_config = with_broker("https://old");
  old_config.theme = std::string(2000, 'o');
  Config new_config = with_broker("https://new");
  new_config.theme = std::string(20000, 'n');  // needs room the old file does not hold
  const std::string old_text = serialize_config(old_config).value();

  // With true, the folder takes new files, so the save may go through a temporary file. With
  // false, the folder becomes 0555 and the file 0666, so the save can only rewrite the file in
  // place.
  for (const bool folder_takes_new_files : {true, false}) {
    SCOPED_TRACE(folder_takes_new_files ? "through a temporary file" : "in place");
    TempDir dir;
    // The exit code names the step that failed, with 0 meaning every check held; the room limit,
    // the chmods and the user change stay in the child.
    const int status = testing::run_in_child([&] {
      // limit_room gives either a full disk or a file-size limit, and which one it gives decides
      // the expected reason below.
      const testing::Room room = testing::limit_room(dir.path());
      const auto file = dir.path() / "config.toml";
      if (!save_config(old_config, file)) return 10;
      if (!folder_takes_new_files) {
        ::chmod(file.c_str(), 0666);
        ::chmod(dir.path().c_str(), 0555);
      }
      testing::use_up_room(dir.path(), room, old_text.size() + 100);
      // Root ignores folder permissions: save as an unprivileged user.
      if (!folder_takes_new_files && ::geteuid() == 0 &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 11;
      }
      const auto saved = save_config(new_config, file);
      if (saved) return 12;
      const std::string reason =
          room == testing::Room::FullDisk ? "No space left on device" : "File too large";
      if (saved.error() != CoreError::config("Failed to write " + file.string() + ": " + reason)) {
        std::fprintf(stderr, "%s\n", saved.error().display().c_str());
        return 13;
      }
      if (read_file(file) != old_text) return 14;
      // Only config.toml and the filler may remain; any other entry would be a leftover temporary
      // file.
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        const auto name = entry.path().filename();
        if (name != "config.toml" && name != "filler") return 15;
      }
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

// A writable file in a folder that takes no new files is still saved. Root
// ignores folder permissions, so the save then runs as an unprivileged user.
TEST(SaveConfig, WritableFileInALockedFolderIsRewrittenInPlace) {
  TempDir dir;
  const auto file = dir.write("config.toml", "old");
  ::chmod(file.c_str(), 0666);
  ::chmod(dir.path().c_str(), 0555);
  const int status = testing::run_in_child([&] {
    // setgid runs before setuid because, once the user id is dropped, the process may no longer
    // change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    return save_config(with_broker("https://x"), file) ? 0 : 1;
  });
  ::chmod(dir.path().c_str(), 0700);
  // The folder's write permission is restored just above, before the checks, so the folder can be
  // cleaned up even if a check fails.
  EXPECT_EQ(status, 0);
  // The loaded config must equal the saved one exactly, which shows the in-place rewrite wrote the
  // whole text.
  EXPECT_EQ(load_config(file).value(), with_broker("https://x"));
}

TEST(SaveConfig, PermissionsAndLinks) {
  TempDir dir;
  const Config config = with_broker("https://x");
  // Keeps only the permission bits of st_mode.
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };

  // A new file gets the owner-only mode 0600, while an existing file keeps its own mode (0640
  // here) after being saved over.
  const auto fresh = dir.path() / "fresh.toml";
  ASSERT_TRUE(save_config(config, fresh));
  EXPECT_EQ(mode(fresh), 0600u);

  const auto shared = dir.write("shared.toml", "old");
  ::chmod(shared.c_str(), 0640);
  ASSERT_TRUE(save_config(config, shared));
  EXPECT_EQ(mode(shared), 0640u);

  // A linked configuration is updated where it lives; the link stays.
  fs::create_directory(dir.path() / "dotfiles");
  const auto real = dir.write("dotfiles/config.toml", "old");
  const auto link = dir.path() / "link.toml";
  fs::create_symlink(real, link);
  ASSERT_TRUE(save_config(config, link));
  EXPECT_TRUE(fs::is_symlink(link));
  // The real file behind the link holds the new configuration.
  EXPECT_TRUE(load_config(real));
}

}  // namespace
}  // namespace quendrix

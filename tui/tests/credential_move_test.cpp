/*
 * Tests moving a plaintext username and password out of the config file into a credential store
 * while the terminal app runs. The store must not be called before the first frame is drawn. When
 * the move cannot finish, exactly one notice says that the password is still in the file, and why.
 * RecordingStore forwards to a MemoryStore and notes "store" into a shared FirstSeen; the
 * console's draw hook notes "drawn" into the same FirstSeen, so whichever event comes first is
 * kept. run_move drives App::run on a scripted console until the move has settled.
 */
#include <sys/stat.h>

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "config/credentials.h"
#include "held_store.h"
#include "memory_store.h"
#include "scripted_console.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using keyring::MemoryStore;
using testing::ScriptedConsole;

// What happened first: the first frame or a store call (from either thread).
struct FirstSeen {
  // Only the first label is kept and later ones are ignored; the lock is needed because draw and
  // store calls can happen on different threads.
  void note(const std::string& what) {
    std::lock_guard lock(mutex);
    if (first.empty()) first = what;
  }
  std::string seen() {
    std::lock_guard lock(mutex);
    return first;
  }
  std::mutex mutex;
  std::string first;
};

// inner is public so that a test can make one of its operations fail and can read back what was
// stored.
class RecordingStore final : public keyring::CredentialStore {
 public:
  explicit RecordingStore(std::shared_ptr<FirstSeen> log) : log_(std::move(log)) {}
  keyring::StoreResult<std::string> get(std::string_view service, std::string_view entry) override {
    note("store");
    return inner.get(service, entry);
  }
  keyring::StoreResult<void> set(std::string_view service, std::string_view entry,
                                 std::string_view secret) override {
    note("store");
    return inner.set(service, entry, secret);
  }
  keyring::StoreResult<void> remove(std::string_view service, std::string_view entry) override {
    note("store");
    return inner.remove(service, entry);
  }
  void note(const std::string& what) { log_->note(what); }

  MemoryStore inner;

 private:
  std::shared_ptr<FirstSeen> log_;
};

// The password contains a space, and the success check searches the rewritten file for that exact
// text.
const std::string kPlaintext =
    "[broker]\nbase_url = \"https://demo.example.com\"\nusername = \"trader\"\n"
    "password = \"pa ss\"\n";

struct Moved {
  std::vector<std::string> notices;
  std::vector<std::string> order;
};

// Runs the terminal on a scripted console until the move has its outcome.
Moved run_move(std::shared_ptr<keyring::CredentialStore> store,
               const std::filesystem::path& config_file, const std::shared_ptr<FirstSeen>& log) {
  Moved moved;
  AppServices services;
  services.credentials = std::move(store);
  services.config_file = config_file;
  services.notice = [&moved](std::string_view line) { moved.notices.emplace_back(line); };
  Config config;
  config.broker.base_url = "https://demo.example.com";
  App app = App::create(std::move(config), std::move(services));
  app.credentials_to_move = Credentials{"trader", "pa ss"};
  // The run ends only when no move is in flight and none is pending, which is after the move's
  // outcome is known.
  app.services.stop_requested = [&app] {
    return !app.credentials_moving && !app.credentials_to_move;
  };
  ScriptedConsole console;
  console.wait_for_real(true);
  console.on_draw([log](const term::Buffer&) { log->note("drawn"); });
  // A short refresh interval lets the loop notice the end of the move soon after it happens.
  app.refresh_ms = 10;
  EXPECT_TRUE(app.run(console));
  return moved;
}

TEST(CredentialMove, GoesToTheStoreOnceTheScreenIsUpAndSaysWhyThePasswordStays) {
  // The store error for a call that went unanswered for 5 s; its text appears at the end of the
  // expected notice.
  const auto silent = keyring::StoreError::no_answer(std::chrono::seconds(5));
  const struct {
    const char* name;
    bool store_refuses;
    bool file_is_fifo;
    // For the FIFO case this text contains "{}", which is filled with the file's path through
    // fmt::runtime.
    std::string notice;  // after the file's path
  } cases[] = {
      {"moved", false, false, ""},
      {"store silent", true, false,
       " in the clear: moving it to the credential store failed (config error: Failed to save "
       "username to keyring: Couldn't access platform secure storage: the credential store did "
       "not answer within 5 s)"},
      {"file not rewritten", false, true,
       " in the clear: it is in the credential store now, but the file could not be rewritten "
       "(config error: Failed to write {}: it is a FIFO; only a regular file can hold the "
       "configuration)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    auto log = std::make_shared<FirstSeen>();
    auto store = std::make_shared<RecordingStore>(log);
    if (c.store_refuses) store->inner.fail(MemoryStore::Operation::Set, silent);
    std::filesystem::path file = dir.write("config.toml", kPlaintext);
    // In the FIFO case the config path is swapped for a FIFO, so the store accepts the credentials
    // but rewriting the file is refused.
    if (c.file_is_fifo) {
      file = dir.path() / "fifo.toml";
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }

    const Moved moved = run_move(store, file, log);

    // The first thing seen must be a frame, which shows the store is only reached after the screen
    // is up.
    EXPECT_EQ(log->seen(), "drawn");
    // On success there is no notice, the store holds both credentials, and the rewritten file
    // keeps the URL but loses the password.
    if (c.notice.empty()) {
      EXPECT_TRUE(moved.notices.empty());
      EXPECT_EQ(load_credentials(store->inner), (Credentials{"trader", "pa ss"}));
      const std::string rewritten = testing::read_file(file);
      EXPECT_EQ(rewritten.find("pa ss"), std::string::npos) << rewritten;
      EXPECT_NE(rewritten.find("https://demo.example.com"), std::string::npos) << rewritten;
      continue;
    }
    const std::string expected = "Warning: the password is still in " + file.string() +
                                 fmt::format(fmt::runtime(c.notice), file.string());
    EXPECT_EQ(moved.notices, std::vector<std::string>{expected});
    // When the store refuses, the file is left byte for byte as it was; a FIFO has no content to
    // compare.
    if (!c.file_is_fifo) {
      EXPECT_EQ(testing::read_file(file), kPlaintext);
    }
  }
}

TEST(CredentialMove, QuitBeforeTheStoreAnswersSaysThePasswordStays) {
  testing::TempDir dir;
  const auto file = dir.write("config.toml", kPlaintext);
  // The store answers only once release is called, which happens after run returns, so pressing q
  // ends the program while the store call is still outstanding.
  auto store = std::make_shared<keyring::HeldStore>();
  std::vector<std::string> notices;
  AppServices services;
  services.credentials = store;
  services.config_file = file;
  services.notice = [&notices](std::string_view line) { notices.emplace_back(line); };
  App app = App::create(Config{}, std::move(services));
  app.credentials_to_move = Credentials{"trader", "pa ss"};
  ScriptedConsole console;
  console.push_char(U'q');
  EXPECT_TRUE(app.run(console));
  // Releasing afterwards lets the held call finish once the notice has already been given.
  store->release();
  EXPECT_EQ(notices, std::vector<std::string>{"Warning: the password is still in " + file.string() +
                                              " in the clear: the program ended before the "
                                              "credential store answered"});
  EXPECT_EQ(testing::read_file(file), kPlaintext);
}

}  // namespace
}  // namespace quendrix

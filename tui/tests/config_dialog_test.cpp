/*
 * Tests the configuration dialog: filling ConfigForm from the Config and the credential store,
 * cycling through fields, and handling keys per field. It also checks what Enter saves to
 * app_config, the config file and the store, and what each refusal or failure leaves unchanged.
 * The fixture's open builds a fresh App around a MemoryStore and a temp config file, puts it in
 * Configuration mode, and asks the store for the form's credentials. It then waits through
 * settle_credentials, and press settles after every key so that store answers land before the
 * checks run. The last tests use a HeldStore to show that opening and saving never wait on the
 * store.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/loop/credential_answers.h"
#include "app_harness.h"
#include "config/credentials.h"
#include "config/load_config.h"
#include "debug_log.h"
#include "fake_broker.h"
#include "held_store.h"
#include "memory_store.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace quendrix {
namespace {

using keyring::MemoryStore;
using term::KeyCode;
using term::KeyEvent;

// A config for the broker kind that uses a gateway address and client id. Its base_url is empty
// and its client_id negative, so the form shows each value converted, for example -5 as "-5".
Config ibkr_config() {
  Config config;
  config.broker.broker_type = BrokerType::Ibkr;
  config.broker.base_url = "";
  config.broker.gateway_address = "127.0.0.1:4002";
  config.broker.client_id = -5;
  config.account.id = "DU1";
  config.tui.debug_log = "/tmp/x.log";
  return config;
}

// Only the base URL is set; every other field keeps Config's default.
Config dxtrade_config() {
  Config config;
  config.broker.base_url = "https://dx.example";
  return config;
}

struct ConfigDialogTest : ::testing::Test {
  // A test may call open more than once. Each call replaces app with one built from the given
  // config, and the form reads the store again.
  void open(Config config) {
    AppServices services;
    services.credentials = store;
    services.config_file = file;
    app = App::create(std::move(config), std::move(services));
    app.mode = Mode::Configuration;
    ask_form_credentials(app);
    testing::settle_credentials(app);
  }
  void press(KeyCode code) {
    app.config_dialog_key(KeyEvent::key(code));
    testing::settle_credentials(app);
  }
  // Each char becomes one character event, so only single-byte text types as meant. No settle
  // follows, unlike press.
  void type(std::string_view text) {
    for (char c : text) app.config_dialog_key(KeyEvent::character(static_cast<unsigned char>(c)));
  }
  // A file that fails to load fails the test here, and the default Config returned keeps the later
  // comparisons failing visibly rather than crashing.
  Config saved() {
    auto loaded = load_config(file);
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(Config{});
  }

  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "given.toml";
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  App app;
};

// The form starts on the Broker field with every value taken from the config and the store. When
// the store's Get fails with no storage access, the user name and password stay empty and
// credentials_unreadable is set, but the message stays empty.
TEST_F(ConfigDialogTest, FormIsFilledFromConfigurationAndStore) {
  ASSERT_TRUE(save_credentials(*store, "trader", "pw"));
  open(ibkr_config());
  const ConfigForm& form = app.config_form;
  EXPECT_EQ(form.username, "trader");
  EXPECT_EQ(form.password, "pw");
  EXPECT_EQ(form.gateway_address, "127.0.0.1:4002");
  EXPECT_EQ(form.client_id, "-5");
  EXPECT_EQ(form.account, "DU1");
  EXPECT_EQ(form.debug_log, "/tmp/x.log");
  EXPECT_EQ(form.broker_type, BrokerType::Ibkr);
  EXPECT_EQ(form.field, ConfigField::Broker);
  EXPECT_FALSE(form.credentials_unreadable);

  store->fail(MemoryStore::Operation::Get, keyring::StoreError::no_storage_access("locked"));
  open(dxtrade_config());
  const ConfigForm& unreadable = app.config_form;
  EXPECT_EQ(unreadable.username, "");
  EXPECT_EQ(unreadable.password, "");
  EXPECT_TRUE(unreadable.credentials_unreadable);
  EXPECT_EQ(unreadable.base_url, "https://dx.example");
  EXPECT_EQ(unreadable.client_id, "");
  EXPECT_EQ(unreadable.message, "");
}

// Tab moves forward, and each cycle ends back on Broker. The URL kind has Url, Username and
// Password where the gateway kind has Gateway and ClientId. The loops stop at Broker or after 20
// keys, so a cycle that never returns cannot hang the test.
TEST_F(ConfigDialogTest, FieldCyclesFollowTheBrokerKind) {
  using F = ConfigField;
  const struct {
    Config config;
    std::vector<F> forward;
  } cases[] = {
      {dxtrade_config(),
       {F::Url, F::Username, F::Password, F::Account, F::AllowLive, F::DebugLog, F::Broker}},
      {ibkr_config(), {F::Gateway, F::ClientId, F::Account, F::AllowLive, F::DebugLog, F::Broker}},
  };
  for (const auto& c : cases) {
    open(c.config);
    std::vector<F> forward;
    do {
      press(KeyCode::Tab);
      forward.push_back(app.config_form.field);
    } while (app.config_form.field != F::Broker && forward.size() < 20);
    EXPECT_EQ(forward, c.forward);

    std::vector<F> backward;
    do {
      press(KeyCode::BackTab);
      backward.push_back(app.config_form.field);
    } while (app.config_form.field != F::Broker && backward.size() < 20);
    // Backward order is the forward list reversed without its final Broker, then Broker. For the
    // gateway kind that gives DebugLog, AllowLive, Account, ClientId, Gateway, Broker.
    std::vector<F> reversed(c.forward.rbegin() + 1, c.forward.rend());
    reversed.push_back(F::Broker);
    EXPECT_EQ(backward, reversed);
  }
}

// Any message left on the dialog's line is cleared by Tab.
TEST_F(ConfigDialogTest, TabClearsTheMessage) {
  open(dxtrade_config());
  app.config_form.message = "URL is required";
  press(KeyCode::Tab);
  EXPECT_EQ(app.config_form.message, "");
}

// Text fields append typed characters as they are, spaces included, after any existing text. On
// ClientId, "1 a2-" keeps only "12". On Broker a space switches the kind, while 'x' and Backspace
// leave it alone. Left on AllowLive toggles it, and Right on a text field toggles nothing.
TEST_F(ConfigDialogTest, KeysPerField) {
  using F = ConfigField;
  const struct {
    F field;
    std::string typed;
    std::string ConfigForm::*text;
    std::string result;
  } cases[] = {
      {F::Url, "a b", &ConfigForm::base_url, "https://dx.examplea b"},
      {F::Username, " u ", &ConfigForm::username, " u "},
      {F::ClientId, "1 a2-", &ConfigForm::client_id, "12"},
      {F::DebugLog, "~/x", &ConfigForm::debug_log, "~/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    open(dxtrade_config());
    app.config_form.field = c.field;
    type(c.typed);
    EXPECT_EQ(app.config_form.*c.text, c.result);
  }

  open(dxtrade_config());
  type(" ");  // on Broker a space toggles
  EXPECT_EQ(app.config_form.broker_type, BrokerType::Ibkr);
  type("x");
  press(KeyCode::Backspace);
  EXPECT_EQ(app.config_form.broker_type, BrokerType::Ibkr);
  app.config_form.field = F::AllowLive;
  press(KeyCode::Left);
  EXPECT_TRUE(app.config_form.allow_live);
  app.config_form.field = F::Account;
  press(KeyCode::Right);  // no toggle on a text field
  EXPECT_TRUE(app.config_form.allow_live);
  EXPECT_EQ(app.config_form.broker_type, BrokerType::Ibkr);
}

// Enter parses client_id with an optional sign and surrounding spaces, within the int32 range.
// Out-of-range, empty, sign-only and doubled-sign text all give nullopt, and the save still goes
// through. -2147483647 - 1 is written that way because the literal 2147483648 does not fit an int
// before it is negated.
TEST_F(ConfigDialogTest, ClientIdText) {
  const struct {
    std::string text;
    std::optional<std::int32_t> id;
  } cases[] = {
      {"-5", -5},
      {"+7", 7},
      {" 42 ", 42},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(ibkr_config());
    app.config_form.client_id = c.text;
    press(KeyCode::Enter);
    EXPECT_EQ(app.app_config.broker.client_id, c.id);
    EXPECT_EQ(saved().broker.client_id, c.id);
  }
}

// Saving the gateway kind trims the gateway address and account, turns a blank debug log into
// nullopt, and sets base_url to "". Fields the form does not show, such as refresh_ms, are kept.
// The store-call count is taken after open's read, so equality afterwards means the save made no
// store call at all.
TEST_F(ConfigDialogTest, IbkrSaveTrimsAndLeavesTheStore) {
  ASSERT_TRUE(save_credentials(*store, "kept", "secret"));
  Config config = dxtrade_config();
  config.tui.refresh_ms = 250;
  open(config);
  ConfigForm& form = app.config_form;
  form.broker_type = BrokerType::Ibkr;
  form.gateway_address = "  127.0.0.1:4002 ";
  form.account = " DU9 ";
  form.debug_log = "   ";
  const auto store_calls = store->calls().size();
  press(KeyCode::Enter);

  EXPECT_EQ(app.mode, Mode::Normal);
  EXPECT_EQ(app.status_line, "Config saved");
  const Config on_disk = saved();
  EXPECT_EQ(on_disk, app.app_config);
  EXPECT_EQ(on_disk.broker.broker_type, BrokerType::Ibkr);
  EXPECT_EQ(on_disk.broker.gateway_address, "127.0.0.1:4002");
  EXPECT_EQ(on_disk.broker.base_url, "");
  EXPECT_EQ(on_disk.account.id, "DU9");
  EXPECT_EQ(on_disk.tui.debug_log, std::nullopt);
  EXPECT_EQ(on_disk.tui.refresh_ms, 250u);
  EXPECT_EQ(store->calls().size(), store_calls);
}

// The URL kind stores the user name and password untrimmed but trims the URL. It clears the
// gateway address and client id and turns the empty account into nullopt. Because a broker handle
// is present, the status line also asks for a reconnect.
TEST_F(ConfigDialogTest, DxtradeSaveStoresCredentialsAsTyped) {
  open(ibkr_config());
  ConfigForm& form = app.config_form;
  form.broker_type = BrokerType::Dxtrade;
  form.base_url = " https://new.example ";
  form.username = " me ";
  form.password = "p w";
  form.account = "";
  app.broker_handle = std::make_shared<FakeBroker>();
  press(KeyCode::Enter);

  EXPECT_EQ(app.status_line, "Config saved — reconnect to apply");
  EXPECT_EQ(load_credentials(*store), (Credentials{" me ", "p w"}));
  const Config on_disk = saved();
  EXPECT_EQ(on_disk.broker.base_url, "https://new.example");
  EXPECT_EQ(on_disk.broker.gateway_address, std::nullopt);
  EXPECT_EQ(on_disk.broker.client_id, std::nullopt);
  EXPECT_EQ(on_disk.account.id, std::nullopt);
}

// Both addresses are blank, so each case checks only the requirement of its chosen kind. The
// refusal leaves the dialog open and app_config unchanged, writes no file, and makes only reads
// (Get) on the store.
TEST_F(ConfigDialogTest, RequiredAddresses) {
  const struct {
    BrokerType broker;
    std::string message;
  } cases[] = {
      {BrokerType::Dxtrade, "URL is required"},
      {BrokerType::Ibkr, "Gateway address is required"},
  };
  for (const auto& c : cases) {
    open(dxtrade_config());
    const Config before = app.app_config;
    app.config_form.broker_type = c.broker;
    app.config_form.base_url = "   ";
    app.config_form.gateway_address = " ";
    app.config_form.account = "changed";
    press(KeyCode::Enter);
    EXPECT_EQ(app.config_form.message, c.message);
    EXPECT_EQ(app.mode, Mode::Configuration);
    EXPECT_EQ(app.app_config, before);
    EXPECT_FALSE(std::filesystem::exists(file));
    for (const auto& call : store->calls()) EXPECT_EQ(call.operation, MemoryStore::Operation::Get);
  }
}

// With Set failing, the expected message comes from the same failing save_credentials call. The
// password is "" because nothing was stored when the form opened. After that failure app_config
// and the disk are untouched. In the second half the file path lies under a regular file, so
// writing fails with "Save error". The dialog stays open, yet app_config already holds the new
// URL.
TEST_F(ConfigDialogTest, StoreFailureChangesNothingWhileFileFailureKeepsTheNewValues) {
  const auto refused = keyring::StoreError::platform_failure("denied");
  open(dxtrade_config());
  const Config before = app.app_config;
  app.config_form.base_url = "https://other.example";
  app.config_form.username = "u";
  store->fail(MemoryStore::Operation::Set, refused);
  press(KeyCode::Enter);
  const auto expected_error = save_credentials(*store, "u", "");
  ASSERT_FALSE(expected_error);
  EXPECT_EQ(app.config_form.message, "Keyring error: " + expected_error.error().display());
  EXPECT_TRUE(app.config_form.message.starts_with("Keyring error: config error: "));
  EXPECT_EQ(app.app_config, before);
  EXPECT_FALSE(std::filesystem::exists(file));

  store->clear_failures();
  const auto blocker = dir.write("not-a-folder", "");
  app.services.config_file = blocker / "config.toml";
  press(KeyCode::Enter);
  EXPECT_TRUE(app.config_form.message.starts_with("Save error: config error: "))
      << app.config_form.message;
  EXPECT_EQ(app.mode, Mode::Configuration);
  EXPECT_EQ(app.app_config.broker.base_url, "https://other.example");
}

// When the store could not be read at opening, empty credential fields do not overwrite what the
// store holds. A typed password is still saved, and it goes in with the form's empty user name.
TEST_F(ConfigDialogTest, UnreadableStoreIsNotWipedByEmptyFields) {
  ASSERT_TRUE(save_credentials(*store, "kept", "secret"));
  store->fail(MemoryStore::Operation::Get, keyring::StoreError::no_storage_access("locked"));
  open(dxtrade_config());
  store->clear_failures();
  press(KeyCode::Enter);
  EXPECT_EQ(app.status_line, "Config saved");
  EXPECT_EQ(load_credentials(*store), (Credentials{"kept", "secret"}));

  // Typed credentials are stored even so.
  store->fail(MemoryStore::Operation::Get, keyring::StoreError::no_storage_access("locked"));
  open(dxtrade_config());
  store->clear_failures();
  app.config_form.password = "new";
  press(KeyCode::Enter);
  EXPECT_EQ(load_credentials(*store), (Credentials{"", "new"}));
}

TEST_F(ConfigDialogTest, SavesToTheLoadedFileElseTheDefaultPath) {
  testing::TempDir appdata;
  const testing::ScopedEnv appdata_env("APPDATA", appdata.path().string());
  const auto default_file = appdata.path() / "quendrix" / "config.toml";

  open(dxtrade_config());
  press(KeyCode::Enter);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(default_file));

  file.clear();
  open(dxtrade_config());
  press(KeyCode::Enter);
  EXPECT_TRUE(std::filesystem::exists(default_file));

  appdata_env.set(std::nullopt);
  open(dxtrade_config());
  press(KeyCode::Enter);
  EXPECT_EQ(app.config_form.message,
            "Save error: " + CoreError::config("Cannot determine APPDATA directory").display());
}

// Esc returns to Normal mode and discards the typed text. app_config and the disk stay as they
// were, so a form rebuilt from app_config shows the original URL.
TEST_F(ConfigDialogTest, EscSavesNothing) {
  open(dxtrade_config());
  const Config before = app.app_config;
  app.config_form.field = ConfigField::Url;
  type("zzz");
  press(KeyCode::Esc);
  EXPECT_EQ(app.mode, Mode::Normal);
  EXPECT_EQ(app.app_config, before);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(ConfigForm::from_config(app.app_config).base_url, "https://dx.example");
}

// The surrounding spaces are trimmed from the saved path, and later debug_log lines go to the new
// file. The logs folder does not exist beforehand, so reopening the log creates it.
TEST_F(ConfigDialogTest, DebugLogPathOpensTheNewLog) {
  open(dxtrade_config());
  const auto log = dir.path() / "logs" / "debug.log";
  app.config_form.debug_log = " " + log.string() + " ";
  press(KeyCode::Enter);
  EXPECT_EQ(saved().tui.debug_log, log.string());
  debug_log("after save");
  EXPECT_EQ(testing::read_file(log), "after save\n");
}

// A path that is no regular file is said on the dialog's line; nothing is
// saved and the dialog stays for another path.
TEST_F(ConfigDialogTest, DebugLogThatIsNoRegularFileIsRefusedOnTheDialogsLine) {
  open(dxtrade_config());
  const Config before = app.app_config;
  app.config_form.debug_log = "/dev/tty";
  press(KeyCode::Enter);
  EXPECT_EQ(app.config_form.message,
            "Debug log refused: /dev/tty is a terminal or other character device; only a regular "
            "file can be the debug log");
  EXPECT_EQ(app.mode, Mode::Configuration);
  EXPECT_EQ(app.app_config, before);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A store that does not answer holds neither the dialog's opening nor its
// save: the keys return at once, and the store's answers finish each later.
TEST(ConfigDialogHeldStore, OpeningAndSavingDoNotWaitForTheStore) {
  testing::TempDir dir;
  auto store = std::make_shared<keyring::HeldStore>();
  ASSERT_TRUE(save_credentials(store->inner, "kept", "secret"));
  AppServices services;
  services.credentials = store;
  services.config_file = dir.path() / "config.toml";
  App app = App::create(dxtrade_config(), std::move(services));

  app.handle_key(KeyEvent::key(KeyCode::Esc));
  EXPECT_EQ(app.mode, Mode::Configuration);
  EXPECT_EQ(store->answers(), 0);
  EXPECT_EQ(app.config_form.username, "");
  store->release();
  testing::settle_credentials(app);
  EXPECT_EQ(app.config_form.username, "kept");
  EXPECT_EQ(app.config_form.password, "secret");

  auto held_again = std::make_shared<keyring::HeldStore>();
  app.credential_calls.emplace(held_again);
  app.config_form.username = "new";
  app.config_dialog_key(KeyEvent::key(KeyCode::Enter));
  EXPECT_EQ(held_again->answers(), 0);
  EXPECT_EQ(app.mode, Mode::Configuration);
  EXPECT_EQ(app.config_form.message, "Saving the user name and password…");
  app.config_form.field = ConfigField::Username;
  app.config_dialog_key(KeyEvent::character(U'x'));  // the form holds still meanwhile
  EXPECT_EQ(app.config_form.username, "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.toml"));
  held_again->release();
  testing::settle_credentials(app);
  EXPECT_EQ(app.mode, Mode::Normal);
  EXPECT_EQ(app.status_line, "Config saved");
  EXPECT_EQ(load_credentials(held_again->inner), (Credentials{"new", "secret"}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "config.toml"));
}

// Past its bound the store's silence is said on the dialog's line, for the
// read at opening and for the save.
TEST_F(ConfigDialogTest, StoreThatDidNotAnswerIsSaid) {
  const auto silent = keyring::StoreError::no_answer(std::chrono::seconds(5));
  const std::string said =
      "Keyring error: config error: Failed to {} username {} keyring: Couldn't access platform "
      "secure storage: the credential store did not answer within 5 s";
  store->fail(MemoryStore::Operation::Get, silent);
  open(dxtrade_config());
  EXPECT_EQ(app.config_form.message, fmt::format(fmt::runtime(said), "load", "from"));
  EXPECT_EQ(app.config_form.username, "");

  store->fail(MemoryStore::Operation::Set, silent);
  const Config before = app.app_config;
  app.config_form.username = "u";
  press(KeyCode::Enter);
  EXPECT_EQ(app.config_form.message, fmt::format(fmt::runtime(said), "save", "to"));
  EXPECT_EQ(app.mode, Mode::Configuration);
  EXPECT_EQ(app.app_config, before);
}

}  // namespace
}  // namespace quendrix

// The credential store locked or absent at connect: the connect fails with
// the store's own reason before any request, and leaves nothing running.
// Each test runs in a process of its own (the locked one inside a private
// keyring it may lock), as libsecret keeps its bus for the whole process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/credentials.h"
#include "dxtrade/connect_dxtrade.h"
#include "fake_dxtrade/dxtrade_routes.h"
#include "fake_dxtrade/fake_platform.h"
#include "keyring/libsecret_store.h"
#include "keyring_session.h"
#include "process_health.h"

namespace quendrix::dxtrade {
namespace {

using namespace std::chrono_literals;
using ::quendrix::testing::process_figures;

void expect_refused_before_any_request(keyring::CredentialStore& store) {
  quendrix::testing::FakePlatform platform;
  quendrix::testing::DxTradeFake fake(platform, {});
  Config config;
  config.broker.base_url = platform.base_url();
  // GLib starts its worker threads on the store's first use and keeps them.
  (void)load_credentials(store);
  const auto before = process_figures();
  auto connected = connect_dxtrade(config, store, {});
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().kind(), CoreErrorKind::Config);
  EXPECT_TRUE(connected.error().text().starts_with(
      "Failed to load username from keyring: Couldn't access platform secure storage: "))
      << connected.error().text();
  EXPECT_TRUE(platform.requests().empty());
  EXPECT_TRUE(::quendrix::testing::settles_within(
      5s, [&] { return process_figures().threads <= before.threads; }));
}

TEST(KeyringFaults, LockedStoreFailsTheConnect) {
  if (!::quendrix::testing::in_private_keyring()) GTEST_SKIP() << "needs scripts/with-keyring";
  ::unsetenv("DISPLAY");  // no unlock prompt can appear
  keyring::LibsecretStore store;
  ASSERT_TRUE(save_credentials(store, "trader", "s3cret-pw"));
  ::quendrix::testing::run_command(
      "gdbus call --session --dest org.freedesktop.secrets --object-path "
      "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
      "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null 2>&1");
  expect_refused_before_any_request(store);
}

TEST(KeyringFaults, AbsentStoreFailsTheConnect) {
  ::quendrix::testing::use_a_dead_session_bus();
  keyring::LibsecretStore store;
  expect_refused_before_any_request(store);
}

}  // namespace
}  // namespace quendrix::dxtrade

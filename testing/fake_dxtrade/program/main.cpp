// fake-dxtrade PORT SCENARIO [--tls CA_FILE]: serves the scenario on
// 127.0.0.1:PORT until SIGINT or SIGTERM. With --tls the server speaks https
// and wss and writes its CA certificate (PEM) to CA_FILE. SIGUSR1 resets
// every open push connection, as a platform that goes away mid-session.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/scenarios.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: fake-dxtrade PORT SCENARIO [--tls CA_FILE]\nscenarios:");
  for (const auto& name : quendrix::testing::scenario_names())
    std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return usage();
  const std::string_view port_text = argv[1];
  unsigned port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535)
    return usage();
  quendrix::testing::FakePlatformOptions options;
  options.port = static_cast<std::uint16_t>(port);
  if (argc == 5) {
    if (std::string_view(argv[3]) != "--tls") return usage();
    options.tls = true;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's thread starts

  try {
    quendrix::testing::FakePlatform platform(options);
    if (!quendrix::testing::apply_scenario(argv[2], platform)) return usage();
    if (options.tls) {
      std::ofstream ca(argv[4], std::ios::binary | std::ios::trunc);
      ca << platform.ca_pem();
      if (!ca.flush()) {
        std::fprintf(stderr, "fake-dxtrade: cannot write %s\n", argv[4]);
        return 1;
      }
    }
    std::printf("fake-dxtrade listening on %s\n", platform.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&signals, &received) == 0 && received == SIGUSR1)
      platform.push(quendrix::testing::PushStep::reset());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-dxtrade: %s\n", e.what());
    return 1;
  }
  return 0;
}

// fake-dxtrade PORT SCENARIO [--tls CA_FILE] [--record FILE]: serves the
// scenario on 127.0.0.1:PORT until SIGINT or SIGTERM. With --tls the server
// speaks https and wss and writes its CA certificate (PEM) to CA_FILE. With
// --record every request is appended to FILE as it comes, one line each:
// method, target and body (its line breaks as spaces). SIGUSR1 resets every
// open push connection, as a platform that goes away mid-session.
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "fake_dxtrade/fake_platform.h"
#include "fake_dxtrade/scenarios.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: fake-dxtrade PORT SCENARIO [--tls CA_FILE] [--record FILE]\nscenarios:");
  for (const auto& name : quendrix::testing::scenario_names())
    std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

// Appends the requests that came since the last call; false when the file
// cannot be written.
bool record_new_requests(const quendrix::testing::FakePlatform& platform, std::FILE* file,
                         std::size_t& recorded) {
  const auto requests = platform.requests();
  for (; recorded < requests.size(); ++recorded) {
    const auto& request = requests[recorded];
    std::string body = request.body;
    std::ranges::replace(body, '\n', ' ');
    std::ranges::replace(body, '\r', ' ');
    std::fprintf(file, "%s %s %s\n", request.method.c_str(), request.target.c_str(), body.c_str());
  }
  return std::fflush(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) return usage();
  const std::string_view port_text = argv[1];
  unsigned port = 0;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535)
    return usage();
  quendrix::testing::FakePlatformOptions options;
  options.port = static_cast<std::uint16_t>(port);
  const char* ca_path = nullptr;
  const char* record_path = nullptr;
  for (int i = 3; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--tls") {
      ca_path = argv[i + 1];
    } else if (option == "--record") {
      record_path = argv[i + 1];
    } else {
      return usage();
    }
  }
  options.tls = ca_path != nullptr;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's thread starts

  try {
    quendrix::testing::FakePlatform platform(options);
    if (!quendrix::testing::apply_scenario(argv[2], platform)) return usage();
    if (ca_path != nullptr) {
      std::ofstream ca(ca_path, std::ios::binary | std::ios::trunc);
      ca << platform.ca_pem();
      if (!ca.flush()) {
        std::fprintf(stderr, "fake-dxtrade: cannot write %s\n", ca_path);
        return 1;
      }
    }
    std::FILE* record = record_path != nullptr ? std::fopen(record_path, "a") : nullptr;
    if (record_path != nullptr && record == nullptr) {
      std::perror(record_path);
      return 1;
    }
    std::printf("fake-dxtrade listening on %s\n", platform.base_url().c_str());
    std::fflush(stdout);
    // Recording wakes every 20 ms to write what came meanwhile.
    const timespec tick{0, 20'000'000};
    std::size_t recorded = 0;
    for (;;) {
      const int received = sigtimedwait(&signals, nullptr, record != nullptr ? &tick : nullptr);
      if (record != nullptr && !record_new_requests(platform, record, recorded)) return 1;
      if (received == SIGUSR1) {
        platform.push(quendrix::testing::PushStep::reset());
      } else if (received >= 0) {
        break;
      }
    }
    if (record != nullptr) std::fclose(record);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake-dxtrade: %s\n", e.what());
    return 1;
  }
  return 0;
}

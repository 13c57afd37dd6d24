// fake-tws: a TWS stand-in on 127.0.0.1 for end-to-end runs of the terminal.
//   fake-tws --port 4002 [--scenario paper] [--server-version 176] [--accounts DU1,DU2]
//            [--next-valid-id N] [--record FILE]
// With --record, every request the client sends is appended to FILE as one
// line of its fields joined with '|' (the message id first).
// SIGUSR1 sends the connected client TWS's notice that its link to the
// broker's servers is lost (1100); SIGUSR2 the notice that it is back (1102).
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "fake_tws_server.h"
#include "scenarios.h"
#include "tws_message_writer.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t link_lost_requested = 0;
volatile std::sig_atomic_t link_restored_requested = 0;

void request_stop(int) { stop_requested = 1; }
void request_link_lost(int) { link_lost_requested = 1; }
void request_link_restored(int) { link_restored_requested = 1; }

// Sends the link notice a signal asked for, if any.
void send_link_notices(quendrix::testing::fake_tws::FakeTwsServer& server) {
  namespace fake = quendrix::testing::fake_tws;
  const int version = server.options().server_version;
  if (link_lost_requested) {
    link_lost_requested = 0;
    server.push(fake::write::error(version, {-1, 1100, fake::kLinkLost, ""}));
  }
  if (link_restored_requested) {
    link_restored_requested = 0;
    server.push(fake::write::error(version, {-1, 1102, fake::kRestoredDataMaintained, ""}));
  }
}

int usage() {
  std::fprintf(stderr,
               "usage: fake-tws --port N [--scenario NAME] [--server-version N] "
               "[--accounts LIST] [--next-valid-id N] [--record FILE]\nscenarios:");
  for (const auto& name : quendrix::testing::fake_tws::scenario_names()) {
    std::fprintf(stderr, " %s", name.c_str());
  }
  std::fprintf(stderr, "\n");
  return 2;
}

bool parse_int(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= low && out <= high;
}

// Appends the requests received since the last call; false when the file
// cannot be written.
bool record_new_requests(const quendrix::testing::fake_tws::FakeTwsServer& server, std::FILE* file,
                         std::size_t& recorded) {
  const auto requests = server.received();
  for (; recorded < requests.size(); ++recorded) {
    const auto& fields = requests[recorded].fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::fprintf(file, "%s%s", i == 0 ? "" : "|", fields[i].c_str());
    }
    std::fprintf(file, "\n");
  }
  return std::fflush(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long port = -1;
  long version = 176;
  std::string scenario = "paper";
  quendrix::testing::fake_tws::FakeTwsOptions options;
  std::string record_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--port") {
      if (!parse_int(value, 0, 65535, port)) return usage();
    } else if (arg == "--scenario") {
      scenario = value;
    } else if (arg == "--server-version") {
      if (!parse_int(value, 100, 176, version)) return usage();
    } else if (arg == "--accounts") {
      options.managed_accounts = value;
    } else if (arg == "--next-valid-id") {
      long id = 0;
      if (!parse_int(value, LONG_MIN, LONG_MAX, id)) return usage();
      options.next_valid_id = id;
    } else if (arg == "--record") {
      record_path = value;
    } else {
      return usage();
    }
  }
  if (port < 0) return usage();
  options.server_version = static_cast<int>(version);
  if (scenario == "live" && options.managed_accounts == "DU1234567") {
    options.managed_accounts = "U1234567";
  }
  auto server =
      quendrix::testing::fake_tws::FakeTwsServer::start(options, static_cast<std::uint16_t>(port));
  if (!server) {
    std::fprintf(stderr, "%s\n", server.error().text().c_str());
    return 1;
  }
  if (!quendrix::testing::fake_tws::install_scenario(**server, scenario)) return usage();
  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);
  std::signal(SIGUSR1, request_link_lost);
  std::signal(SIGUSR2, request_link_restored);
  std::printf("fake-tws listening on %s (scenario %s, server version %ld)\n",
              (*server)->address().c_str(), scenario.c_str(), version);
  std::fflush(stdout);
  std::FILE* record = nullptr;
  if (!record_path.empty()) {
    record = std::fopen(record_path.c_str(), "a");
    if (!record) {
      std::perror(record_path.c_str());
      return 1;
    }
  }
  std::size_t recorded = 0;
  while (!stop_requested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send_link_notices(**server);
    if (record && !record_new_requests(**server, record, recorded)) return 1;
  }
  if (record) std::fclose(record);
  return 0;
}

#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quendrix::testing {

// Tests that write to the session's Secret Service run only inside
// scripts/with-keyring, never against a developer's own keyring.
inline bool in_private_keyring() {
  const char* flag = std::getenv("QUENDRIX_IN_KEYRING_SESSION");
  return flag && std::string(flag) == "1";
}

// Points the session bus at a socket that is not there, with no display to
// start another: libsecret then reaches no Secret Service. Call it before
// anything in the process has touched D-Bus (libsecret keeps its first bus).
inline void use_a_dead_session_bus() {
  const auto dead = std::filesystem::temp_directory_path() / "quendrix-no-bus-here" / "socket";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dead.string()).c_str(), 1);
  ::unsetenv("DISPLAY");
}

// Runs a shell command; with input, feeds it on standard input and returns
// nothing, else returns what it printed.
inline std::string run_command(const std::string& command, const std::string& input = {}) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), input.empty() ? "r" : "w");
  if (!pipe) return "<popen failed>";
  if (input.empty()) {
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
  } else {
    std::fwrite(input.data(), 1, input.size(), pipe);
  }
  ::pclose(pipe);
  return out;
}

// What `secret-tool lookup service <service> username <entry>` prints.
inline std::string secret_tool_lookup(const std::string& service, const std::string& entry) {
  return run_command("secret-tool lookup service " + service + " username " + entry);
}

}  // namespace quendrix::testing

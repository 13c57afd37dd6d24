#include "debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "diagnostics.h"
#include "text/utf8.h"
#include "text/visible_text.h"
#include "write_whole.h"

namespace quendrix {

std::string expand_home(std::string_view path, std::optional<std::string_view> home) {
  if (!path.starts_with("~/")) return std::string(path);
  std::string_view base = ".";
  if (home && text::is_valid_utf8(*home)) base = *home;
  std::string expanded(base);
  expanded.push_back('/');
  expanded.append(path.substr(2));
  return expanded;
}

std::optional<std::string> choose_debug_log_path(std::optional<std::string> cli,
                                                 std::optional<std::string> config) {
  if (cli) return cli;
  return config;
}

DebugLog::~DebugLog() {
  if (fd_ >= 0) ::close(fd_);
}

void DebugLog::open(std::string_view path, std::optional<std::string_view> home) {
  const std::string expanded = expand_home(path, home);
  if (expanded.empty()) return;

  const std::filesystem::path parent = std::filesystem::path(expanded).parent_path();
  if (!parent.empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(parent, ignored);
  }

  int fd;
  do {
    fd = ::open(expanded.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;

  std::lock_guard guard(lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void DebugLog::write_line_locked(std::string_view line) {
  // Peer text in a line shows as text: its line breaks do not cut the line
  // and its controls do not act on whoever reads the file in a terminal.
  std::string whole = text::visible_line(line);
  whole.push_back('\n');
  (void)write_whole(fd_, whole);
}

DebugLog& debug_log_file() {
  static DebugLog* const file = new DebugLog();
  return *file;
}

namespace {

std::atomic<bool> stderr_copied_to_debug_log{false};

}  // namespace

void set_stderr_copied_to_debug_log(bool copied) { stderr_copied_to_debug_log.store(copied); }

void diagnostic_and_debug_line(std::string_view line) {
  write_diagnostic_line(line);
  if (!stderr_copied_to_debug_log.load()) debug_log("{}", line);
}

void open_debug_log(std::string_view path) {
  const char* home = std::getenv("HOME");
  debug_log_file().open(path, home ? std::optional<std::string_view>(home) : std::nullopt);
}

void open_debug_log(std::optional<std::string> cli, std::optional<std::string> config) {
  if (auto path = choose_debug_log_path(std::move(cli), std::move(config))) open_debug_log(*path);
}

}  // namespace quendrix

#include "debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "diagnostics.h"
#include "private_files.h"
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

namespace {

// What a file that is not a regular one is, as the refusal names it.
std::string_view file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a terminal or other character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

CoreError not_regular(const std::string& path, mode_t mode) {
  return CoreError::io(
      fmt::format("{} is {}; only a regular file can be the debug log", path, file_kind(mode)));
}

CoreError cannot_open(const std::string& path, int error) {
  return CoreError::io(fmt::format("cannot open {}: {}", path, std::strerror(error)));
}

}  // namespace

Result<int> open_debug_log_file(const std::string& path) {
  // Looked at before opening, so that no device or FIFO is ever opened (an
  // open can have effects of its own); checked again on what was opened, as
  // the path may have changed in between.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    return std::unexpected(not_regular(path, before.st_mode));
  }
  // O_NONBLOCK: a FIFO swapped in meanwhile fails at once instead of waiting
  // for a reader; O_NOCTTY: a terminal never becomes ours. A new file is the
  // user's alone: it may get whole request bodies.
  int fd;
  do {
    fd = open_private_file(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(cannot_open(path, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(cannot_open(path, error));
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::unexpected(not_regular(path, opened.st_mode));
  }
  return fd;
}

Result<void> DebugLog::open(std::string_view path, std::optional<std::string_view> home) {
  const std::string expanded = expand_home(path, home);
  if (expanded.empty()) return {};

  const std::filesystem::path parent = std::filesystem::path(expanded).parent_path();
  // A failure shows as the open's own.
  if (!parent.empty()) (void)create_private_folders(parent);

  const Result<int> fd = open_debug_log_file(expanded);
  if (!fd) return std::unexpected(fd.error());
  std::lock_guard guard(lock_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = *fd;
  return {};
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

Result<void> open_debug_log(std::string_view path) {
  const char* home = std::getenv("HOME");
  return debug_log_file().open(path, home ? std::optional<std::string_view>(home) : std::nullopt);
}

Result<void> open_debug_log(std::optional<std::string> cli, std::optional<std::string> config) {
  if (auto path = choose_debug_log_path(std::move(cli), std::move(config))) {
    return open_debug_log(*path);
  }
  return {};
}

std::string debug_log_refusal(const CoreError& error) {
  return fmt::format("Debug log refused: {}", error.text());
}

}  // namespace quendrix

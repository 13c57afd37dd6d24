/*
 * Loads the configuration from disk in stages. It first checks the path with stat, then reads it
 * with read_whole_file under a size cap and checks that it is UTF-8. parse_config then runs
 * guard_toml_text, toml::parse and config_from_toml in turn. Each failure becomes one
 * CoreError::config message whose prefix names the stage, and parse errors are rendered by
 * reader_error_text against the document as read. FileDescriptor closes the opened descriptor on
 * every return from the read.
 */
#include "config/load_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include <fmt/format.h>
#include "config/toml_library.h"

#include "config/config_from_toml.h"
#include "config/system_error_text.h"
#include "config/toml_duplicate_key.h"
#include "config/toml_guard.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

// Why a configuration file cannot be read: the errno of a failing call, or a
// text of our own.
using ReadFailure = std::variant<int, std::string>;

std::string failure_text(const ReadFailure& failure) {
  if (const int* error_number = std::get_if<int>(&failure)) return system_error_text(*error_number);
  return std::get<std::string>(failure);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The whole file. Only a regular file is read, and at most one byte past
// kMaxConfigFileBytes of it: a device or a pipe named by mistake must neither
// block start-up nor fill the memory.
std::expected<std::string, ReadFailure> read_whole_file(const std::string& path) {
  // open is retried for as long as a signal interrupts it.
  int fd;
  do {
    // Without O_NONBLOCK opening a pipe would wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  const FileDescriptor file(fd);

  struct stat entry {};
  if (::fstat(file.get(), &entry) != 0) return std::unexpected(errno);
  // A directory is reported with the system's text for EISDIR; any other kind that is not a
  // regular file gets a fixed text.
  if (S_ISDIR(entry.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(entry.st_mode)) return std::unexpected(std::string("not a regular file"));

  std::string content;
  char buffer[64 * 1024];
  // wanted never asks past one byte beyond the limit. A file of exactly kMaxConfigFileBytes then
  // reads 0 at its end and is accepted, while a larger one leaves the loop holding limit + 1 bytes
  // and is refused.
  while (content.size() <= kMaxConfigFileBytes) {
    const std::size_t wanted = std::min(sizeof buffer, kMaxConfigFileBytes + 1 - content.size());
    const ssize_t n = ::read(file.get(), buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::unexpected(
      fmt::format("the file is larger than {} MiB", kMaxConfigFileBytes / (1024 * 1024)));
}

// The parser's description and source position become a TomlReadError. When duplicate_key_message
// returns a text for that position in the document, it replaces the parser's text.
TomlReadError from_parse_error(const toml::parse_error& error, std::string_view document) {
  TomlReadError read_error{std::string(error.description()), position_of(error.source()), {}};
  if (read_error.position) {
    if (auto duplicate =
            duplicate_key_message(read_error.message, document, *read_error.position)) {
      read_error.message = std::move(*duplicate);
    }
  }
  return read_error;
}

}  // namespace

Result<Config> parse_config(std::string_view document, std::string_view source) {
  const auto fail = [&](const TomlReadError& error) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to parse {}: {}", source, reader_error_text(error, document))));
  };
  // toml::parse reads the guard's result rather than the raw text, while every error is still
  // rendered against the raw document.
  const auto guarded = guard_toml_text(document);
  if (!guarded) return fail(guarded.error());
  toml::table root;
  try {
    root = toml::parse(*guarded, source);
  } catch (const toml::parse_error& error) {
    return fail(from_parse_error(error, document));
  }
  auto config = config_from_toml(root);
  if (!config) return fail(config.error());
  return std::move(*config);
}

Result<Config> load_config(const std::filesystem::path& path) {
  const std::string native = path.native();
  const std::string shown = text::to_utf8_lossy(native);

  struct stat entry {};
  // An empty path, or a stat that fails for any reason and not only for a missing file, gives the
  // not-found message.
  if (native.empty() || ::stat(native.c_str(), &entry) != 0) {
    return std::unexpected(CoreError::config(
        fmt::format("Config file not found: {}. Copy config.example.toml to {}", shown, shown)));
  }

  auto content = read_whole_file(native);
  if (!content) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to read {}: {}", shown, failure_text(content.error()))));
  }
  // Invalid UTF-8 is refused here, so parse_config never receives it from this path.
  if (!text::is_valid_utf8(*content)) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to read {}: stream did not contain valid UTF-8", shown)));
  }
  return parse_config(*content, shown);
}

}  // namespace quendrix

#include "config/load_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "config/config_from_toml.h"
#include "config/system_error_text.h"
#include "config/toml_duplicate_key.h"
#include "text/utf8.h"

namespace quendrix {
namespace {

// The whole file, or the errno of the failing open or read.
std::expected<std::string, int> read_whole_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);

  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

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
  toml::table root;
  try {
    root = toml::parse(document, source);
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
  if (native.empty() || ::stat(native.c_str(), &entry) != 0) {
    return std::unexpected(CoreError::config(
        fmt::format("Config file not found: {}. Copy config.example.toml to {}", shown, shown)));
  }

  auto content = read_whole_file(native);
  if (!content) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to read {}: {}", shown, system_error_text(content.error()))));
  }
  if (!text::is_valid_utf8(*content)) {
    return std::unexpected(CoreError::config(
        fmt::format("Failed to read {}: stream did not contain valid UTF-8", shown)));
  }
  return parse_config(*content, shown);
}

}  // namespace quendrix

#include "config/save_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "config/config_path.h"
#include "config/system_error_text.h"
#include "config/toml_text.h"
#include "expected/try.h"

namespace quendrix {
namespace {

// Writes keys and table headers in the order they are given; the first value
// TOML cannot hold ends the text with an error naming its key.
class TomlWriter {
 public:
  void table(std::string_view name) { header("[" + std::string(name) + "]", name); }
  void array_table(std::string_view name) { header("[[" + std::string(name) + "]]", name); }

  void text(std::string_view key, std::string_view value) {
    auto quoted = toml_basic_string(value);
    if (!quoted) return fail(fmt::format("the text of `{}` is not valid UTF-8", path(key)));
    line(key, *quoted);
  }
  void text_if_set(std::string_view key, const std::optional<std::string>& value) {
    if (value) text(key, *value);
  }
  void integer(std::string_view key, std::int64_t value) { line(key, std::to_string(value)); }
  void integer(std::string_view key, std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail(fmt::format("`{}` = {} is out of range for a TOML integer", path(key), value));
    }
    integer(key, static_cast<std::int64_t>(value));
  }
  void boolean(std::string_view key, bool value) { line(key, value ? "true" : "false"); }
  void float_if_set(std::string_view key, const std::optional<double>& value) {
    if (value) line(key, toml_float(*value));
  }
  void empty_array(std::string_view key) { line(key, "[]"); }

  Result<std::string> finish() {
    if (error_) return std::unexpected(CoreError::config("Failed to serialize config: " + *error_));
    return std::move(out_);
  }

 private:
  void header(const std::string& text, std::string_view name) {
    if (!out_.empty()) out_ += '\n';
    out_ += text + '\n';
    section_ = name;
  }
  void line(std::string_view key, std::string_view value) {
    out_ += fmt::format("{} = {}\n", key, value);
  }
  std::string path(std::string_view key) const {
    return section_.empty() ? std::string(key) : section_ + "." + std::string(key);
  }
  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }

  std::string out_;
  std::string section_;
  std::optional<std::string> error_;
};

CoreError write_error(const std::filesystem::path& target, int error_number) {
  return CoreError::config(
      fmt::format("Failed to write {}: {}", target.string(), system_error_text(error_number)));
}

// Follows a symbolic link so that a linked configuration file is updated
// where it lives instead of the link being replaced by a plain file.
std::filesystem::path file_to_replace(const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(target, ec)) return target;
  auto resolved = std::filesystem::weakly_canonical(target, ec);
  return ec ? target : resolved;
}

// 0 when all of `text` went out, else the errno of the failed write.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// A file created beside the target; removed again unless kept.
class TempFile {
 public:
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  explicit TempFile(const std::filesystem::path& beside)
      : path_((beside.parent_path() / ("." + beside.filename().string() + ".XXXXXX")).string()) {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);  // mode 0600
    if (fd_ < 0) error_ = errno;
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }

  bool created() const { return fd_ >= 0; }
  int error() const { return error_; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool kept_ = false;
};

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// 0 when all of `text` went out from `offset` on, else the errno of the
// failed write; `written` counts the bytes that reached the file.
int write_all_at(int fd, std::string_view text, off_t offset, std::size_t& written) {
  written = 0;
  while (written < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written,
                               offset + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// The whole content of an open regular file, or the errno of the failed read.
std::expected<std::string, int> read_all(int fd) {
  std::string content;
  char buffer[16 * 1024];
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

// What a file that is not a regular one is, as the refusal names it.
std::string_view file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a terminal or other character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// A FIFO would hold the open until a reader comes, a device would take the
// text somewhere else: only a regular file holds the configuration.
CoreError not_regular(const std::filesystem::path& target, mode_t mode) {
  return CoreError::config(
      fmt::format("Failed to write {}: it is {}; only a regular file can hold the configuration",
                  target.string(), file_kind(mode)));
}

// Opens the existing file without waiting (a FIFO put in its place since it
// was looked at) and makes sure it is still a regular one.
std::expected<int, CoreError> open_regular(const std::filesystem::path& file, int flags,
                                           const std::filesystem::path& target) {
  const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(write_error(target, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(write_error(target, error));
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::unexpected(not_regular(target, opened.st_mode));
  }
  return fd;
}

// Rewrites a regular file in place without ever leaving it shortened: the
// new text goes over the old, the file is cut to size only after that, and
// on any failure the old bytes that were overwritten are put back.
Result<void> rewrite_in_place(const std::filesystem::path& file, std::string_view text,
                              const std::filesystem::path& target) {
  const int fd = QUENDRIX_TRY(open_regular(file, O_RDWR, target));
  auto old = read_all(fd);
  if (!old) {
    ::close(fd);
    return std::unexpected(write_error(target, old.error()));
  }
  std::size_t written = 0;
  int failed = write_all_at(fd, text, 0, written);
  bool cut = false;
  if (failed == 0) {
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
      failed = errno;
    } else {
      cut = true;
    }
  }
  if (failed == 0 && ::fsync(fd) != 0) failed = errno;
  if (failed != 0) {
    // The old bytes go back where they were, within the space they held.
    const std::string_view overwritten =
        std::string_view(*old).substr(0, cut ? old->size() : written);
    std::size_t restored = 0;
    (void)write_all_at(fd, overwritten, 0, restored);
    (void)::ftruncate(fd, static_cast<off_t>(old->size()));
    (void)::fsync(fd);
  }
  if (::close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) return std::unexpected(write_error(target, failed));
  return {};
}

// Writes `text` to a temporary file beside the file, then renames it over the
// file, so that a failure at any point leaves the old content whole.
Result<void> replace_file(const std::filesystem::path& target, std::string_view text) {
  const auto file = file_to_replace(target);
  struct stat existing {};
  const bool exists = ::stat(file.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return std::unexpected(write_error(target, EISDIR));
  if (exists && !S_ISREG(existing.st_mode))
    return std::unexpected(not_regular(target, existing.st_mode));
  if (exists) {
    // A file made read-only stays untouched, as a plain write would leave it.
    ::close(QUENDRIX_TRY(open_regular(file, O_WRONLY, target)));
  }

  TempFile temp(file);
  if (!temp.created()) {
    // A folder that takes no new files can still hold a file its user may
    // rewrite: save in place then.
    const bool folder_refused = temp.error() == EACCES || temp.error() == EPERM;
    if (exists && folder_refused) return rewrite_in_place(file, text, target);
    return std::unexpected(write_error(target, temp.error()));
  }
  if (exists) {
    // Best effort: the owner differs only when another user (root) saves.
    (void)::fchown(temp.fd(), existing.st_uid, existing.st_gid);
    if (::fchmod(temp.fd(), existing.st_mode & 07777) != 0) {
      return std::unexpected(write_error(target, errno));
    }
  }
  if (const int failed = write_all(temp.fd(), text); failed != 0) {
    return std::unexpected(write_error(target, failed));
  }
  if (::fsync(temp.fd()) != 0 || temp.close() != 0 ||
      ::rename(temp.path().c_str(), file.c_str()) != 0) {
    return std::unexpected(write_error(target, errno));
  }
  temp.keep();
  sync_folder(file.parent_path());
  return {};
}

}  // namespace

Result<std::string> serialize_config(const Config& config) {
  TomlWriter toml;
  if (config.hotkeys.empty()) toml.empty_array("hotkeys");
  toml.text_if_set("theme", config.theme);

  toml.table("broker");
  toml.text("broker_type", broker_type_text(config.broker.broker_type));
  toml.text("base_url", config.broker.base_url);
  toml.text_if_set("gateway_address", config.broker.gateway_address);
  if (config.broker.client_id) toml.integer("client_id", std::int64_t{*config.broker.client_id});

  toml.table("account");
  toml.text_if_set("id", config.account.id);
  toml.boolean("allow_live", config.account.allow_live);

  toml.table("tui");
  toml.integer("refresh_ms", config.tui.refresh_ms);
  toml.text_if_set("debug_log", config.tui.debug_log);

  for (const auto& binding : config.hotkeys) {
    toml.array_table("hotkeys");
    toml.text("key", binding.key);
    toml.text("action", binding.action);
    toml.float_if_set("quantity", binding.quantity);
    toml.float_if_set("price_offset", binding.price_offset);
  }
  return toml.finish();
}

Result<void> save_config(const Config& config, const std::optional<std::filesystem::path>& path) {
  std::filesystem::path target;
  if (path && !path->empty()) {
    target = *path;
  } else {
    target = QUENDRIX_TRY(config_path());
  }

  if (const auto parent = target.parent_path(); !parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      return std::unexpected(
          CoreError::config(fmt::format("Failed to create config directory {}: {}", parent.string(),
                                        system_error_text(ec.value()))));
    }
  }

  return replace_file(target, QUENDRIX_TRY(serialize_config(config)));
}

}  // namespace quendrix

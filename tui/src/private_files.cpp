#include "private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quendrix {
namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

// The umask can take bits away from mkdir's and open's mode, never add
// them: an exact mode needs chmod on what was just made.
std::error_code make_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kPrivateFolder) == 0) {
    ::chmod(folder.c_str(), kPrivateFolder);
    return {};
  }
  const int error = errno;
  struct stat existing {};
  if (::stat(folder.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return {};
    return std::make_error_code(std::errc::not_a_directory);
  }
  return {error, std::generic_category()};
}

}  // namespace

std::error_code create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (part == partial.root_path() || part == "." || part == "..") continue;
    if (auto error = make_folder(partial)) return error;
  }
  return {};
}

int create_private_file(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kPrivateFile);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) ::fchmod(fd, kPrivateFile);
  return fd;
}

int open_private_file(const std::filesystem::path& path, int flags) {
  for (;;) {
    int fd = create_private_file(path, flags);
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = ::open(path.c_str(), flags);
    // Removed between the two opens: make it again.
    if (fd >= 0 || (errno != ENOENT && errno != EINTR)) return fd;
  }
}

}  // namespace quendrix

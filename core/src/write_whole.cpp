/*
 * Loops write over the remaining bytes, retrying on EINTR; any other error or a zero-byte write
 * returns false.
 */
#include "write_whole.h"

#include <unistd.h>

#include <cerrno>

namespace quendrix {

bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace quendrix

#include "diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace quendrix {

void write_diagnostic_line(std::string_view line) {
  static std::mutex stderr_lock;
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');

  std::lock_guard guard(stderr_lock);
  std::size_t written = 0;
  while (written < whole.size()) {
    const ssize_t n = ::write(STDERR_FILENO, whole.data() + written, whole.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace quendrix

#include "diagnostics.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "write_whole.h"

namespace quendrix {

void write_diagnostic_line(std::string_view line) {
  static std::mutex stderr_lock;
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');

  std::lock_guard guard(stderr_lock);
  (void)write_whole(STDERR_FILENO, whole);
}

}  // namespace quendrix

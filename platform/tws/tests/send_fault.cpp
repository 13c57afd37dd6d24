// Stands in for the C library's send(2) in this test program: the client's
// socket writes go through it, and one chosen write can be made to fail.
#include "send_fault.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace quendrix::testing {
namespace {

std::mutex armed_mutex;
std::optional<std::string> armed;

bool take_fault(const void* buffer, std::size_t size) {
  std::lock_guard lock(armed_mutex);
  if (!armed || armed->size() != size || std::memcmp(armed->data(), buffer, size) != 0) {
    return false;
  }
  armed.reset();
  return true;
}

}  // namespace

void fail_next_send_of(std::string bytes) {
  std::lock_guard lock(armed_mutex);
  armed = std::move(bytes);
}

}  // namespace quendrix::testing

extern "C" ssize_t send(int fd, const void* buffer, std::size_t size, int flags) {
  using Send = ssize_t (*)(int, const void*, std::size_t, int);
  static const auto real = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "send"));
  if (quendrix::testing::take_fault(buffer, size)) {
    errno = ENOBUFS;
    return -1;
  }
  return real(fd, buffer, size, flags);
}

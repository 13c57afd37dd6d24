#include "sync/waker.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace quendrix::sync {

Waker::Waker() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
  if (fd_ >= 0) ::close(fd_);
}

void Waker::signal() {
  if (fd_ < 0 || signalled_.exchange(true)) return;
  const std::uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Nothing signalled since the last clear: no system call. Otherwise the
// descriptor is drained before the flag drops: a signal between the two sees
// the flag still up and writes nothing, but its message was queued before it
// signalled, so the waiter's look that follows finds it. A drain that finds
// nothing means a signaller raised the flag and has yet to write: the flag
// stays up, so the next clear drains that write instead of leaving the
// descriptor readable with the flag down (the loop would spin on it).
void Waker::clear() {
  if (fd_ < 0 || !signalled_.load()) return;
  std::uint64_t count = 0;
  ssize_t got = 0;
  while ((got = ::read(fd_, &count, sizeof count)) < 0 && errno == EINTR) {
  }
  if (got == sizeof count) signalled_.store(false);
}

}  // namespace quendrix::sync

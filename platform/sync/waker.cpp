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

// The descriptor is drained before the flag drops: a signal between the two
// sees the flag still up and writes nothing, but its message was queued
// before it signalled, so the waiter's look that follows finds it. A signal
// after the flag dropped writes again.
void Waker::clear() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  signalled_.store(false);
}

}  // namespace quendrix::sync

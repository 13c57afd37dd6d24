/*
 * Opens and drives the TCP connection to TWS. connect_tcp splits host:port, resolves it and tries
 * each address in turn through connect_one, which connects without blocking so the attempt can be
 * bounded, then returns the socket to blocking with Nagle off and a send timeout. Socket owns one
 * descriptor, closing it on destruction or reassignment unless given up through release. write_all
 * and read_some block, read_some optionally bounded by a poll, while write_all_until sends without
 * blocking against a deadline and reports how many bytes went out.
 */
#include "tws/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "expected/try.h"

namespace quendrix::tws {

namespace {

std::string system_text(int error) { return std::strerror(error); }

TwsError connect_error(std::string message) {
  return TwsError{TwsErrorKind::Connect, std::move(message), 0};
}

// A write that waits longer than this for the peer to read fails.
constexpr int kSendTimeoutSeconds = 15;

// Negative means wait forever (-1); larger waits are clamped, e.g. 3,000,000,000 ms becomes
// 2,000,000,000, which fits poll's int.
int wait_ms(std::chrono::milliseconds wait) {
  if (wait.count() < 0) return -1;
  return wait.count() > 2'000'000'000 ? 2'000'000'000 : static_cast<int>(wait.count());
}

TwsResult<void> await_connected(int fd, std::string_view address,
                                std::chrono::milliseconds timeout) {
  pollfd pfd{fd, POLLOUT, 0};
  int ready = 0;
  // poll is retried after EINTR, each time with the whole timeout.
  do {
    ready = ::poll(&pfd, 1, wait_ms(timeout));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    return std::unexpected(connect_error(
        fmt::format("connect to {} timed out after {} ms", address, timeout.count())));
  }
  // A writable socket after a nonblocking connect may still have failed; SO_ERROR holds the
  // outcome, and a poll error takes errno instead.
  int error = 0;
  socklen_t length = sizeof error;
  if (ready < 0)
    error = errno;
  else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  if (error != 0) {
    return std::unexpected(
        connect_error(fmt::format("connect to {} failed: {}", address, system_text(error))));
  }
  return {};
}

TwsResult<Socket> connect_one(const addrinfo& ai, std::string_view address,
                              std::chrono::milliseconds timeout) {
  // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
  Socket socket(::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol));
  if (!socket.valid()) {
    return std::unexpected(connect_error(fmt::format("socket: {}", system_text(errno))));
  }
  // Non-blocking only for the connect so its wait can be bounded; the saved flags are restored
  // afterwards, so later reads and writes block.
  const int flags = ::fcntl(socket.fd(), F_GETFL, 0);
  ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK);
  // A connect that succeeds at once skips the wait; EINPROGRESS means it continues and
  // await_connected bounds it.
  if (::connect(socket.fd(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      return std::unexpected(
          connect_error(fmt::format("connect to {} failed: {}", address, system_text(errno))));
    }
    // On failure the early return destroys socket, which closes the descriptor.
    QUENDRIX_TRY(await_connected(socket.fd(), address, timeout));
  }
  ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A blocking send stalled for this long fails with EAGAIN or EWOULDBLOCK, which write_all
  // reports as TWS having stopped reading.
  timeval send_timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  return socket;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release leaves other holding -1, so only this Socket closes the descriptor.
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

TwsResult<void> Socket::write_all(std::string_view bytes) const {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE; a partial send
    // drops what went out and loops for the rest.
    const ssize_t written = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      const auto text = error == EAGAIN || error == EWOULDBLOCK
                            ? std::string("TWS stopped reading (send timed out)")
                            : fmt::format("write to TWS failed: {}", system_text(error));
      return std::unexpected(TwsError{TwsErrorKind::Io, text, 0});
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

TwsResult<void> Socket::write_all_until(std::string_view bytes,
                                        std::chrono::steady_clock::time_point deadline,
                                        std::size_t& written) const {
  // written counts bytes sent even when an error returns, so the caller knows how much went out
  // before a timeout or failure.
  written = 0;
  while (written < bytes.size()) {
    const ssize_t sent =
        ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) {
      written += static_cast<std::size_t>(sent);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      return std::unexpected(TwsError{
          TwsErrorKind::Io, fmt::format("write to TWS failed: {}", system_text(errno)), 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd_, POLLOUT, 0};
    // With no time left poll is skipped and the call times out at once; otherwise poll waits for
    // room, and an interrupted poll loops back to send.
    const int ready = left.count() > 0 ? ::poll(&pfd, 1, wait_ms(left)) : 0;
    if (ready == 0) return std::unexpected(TwsError{TwsErrorKind::Timeout, "timed out", 0});
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(TwsError{
          TwsErrorKind::Io, fmt::format("write to TWS failed: {}", system_text(errno)), 0});
    }
  }
  return {};
}

TwsResult<std::size_t> Socket::read_some(char* buffer, std::size_t size,
                                         std::chrono::milliseconds wait) const {
  // A negative wait skips the poll, so recv blocks until data or an error.
  if (wait.count() >= 0) {
    pollfd pfd{fd_, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&pfd, 1, wait_ms(wait));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::unexpected(TwsError{TwsErrorKind::Timeout, "timed out", 0});
  }
  while (true) {
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    // A return of 0 means the peer closed the connection; it comes back as 0 bytes, not an error.
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return std::unexpected(
        TwsError{TwsErrorKind::Io, fmt::format("read from TWS failed: {}", system_text(errno)), 0});
  }
}

void Socket::shutdown_both() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

TwsResult<std::pair<std::string, std::string>> split_address(std::string_view address) {
  const auto bad = [&] {
    return std::unexpected(connect_error(
        fmt::format("invalid address \"{}\": expected host:port", std::string(address))));
  };
  // The last colon splits host from port so IPv6 colons stay in the host, e.g. [::1]:1234 gives
  // host ::1 and port 1234.
  const auto colon = address.rfind(':');
  // Rejects a missing colon, an empty host and an empty port.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) return bad();
  std::string_view host = address.substr(0, colon);
  const std::string_view port = address.substr(colon + 1);
  if (host.front() == '[') {
    // A bracketed host needs at least one character between the brackets.
    if (host.size() < 3 || host.back() != ']') return bad();
    host = host.substr(1, host.size() - 2);
  }
  // Only the characters are checked here, not the port's range.
  for (const char c : port) {
    if (c < '0' || c > '9') return bad();
  }
  return std::pair{std::string(host), std::string(port)};
}

TwsResult<Socket> connect_tcp(std::string_view address, std::chrono::milliseconds timeout) {
  auto parts = split_address(address);
  if (!parts) return std::unexpected(parts.error());
  addrinfo hints{};
  // AF_UNSPEC lets getaddrinfo return IPv4 and IPv6 addresses alike.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(parts->first.c_str(), parts->second.c_str(), &hints, &found);
  if (status != 0) {
    return std::unexpected(connect_error(
        fmt::format("cannot resolve {}: {}", std::string(address), ::gai_strerror(status))));
  }
  // The error returned is the last address's; if resolution yields no address, this default
  // stands.
  TwsError last = connect_error(fmt::format("no address found for {}", std::string(address)));
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    auto socket = connect_one(*ai, address, timeout);
    if (socket) {
      ::freeaddrinfo(found);
      return socket;
    }
    last = socket.error();
  }
  ::freeaddrinfo(found);
  return std::unexpected(last);
}

}  // namespace quendrix::tws

#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "tws/tws_error.h"

namespace quendrix::tws {

// An owned TCP socket descriptor.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  ~Socket();

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

  // Writes every byte; a peer that stops reading fails the write after the
  // send time-out set at connect.
  TwsResult<void> write_all(std::string_view bytes) const;
  // Writes every byte by `deadline`. On failure `written` tells how much of
  // `bytes` went out before it.
  TwsResult<void> write_all_until(std::string_view bytes,
                                  std::chrono::steady_clock::time_point deadline,
                                  std::size_t& written) const;
  // Reads what is there, waiting up to `wait` (forever when negative).
  // 0 bytes means the peer closed the connection.
  TwsResult<std::size_t> read_some(char* buffer, std::size_t size,
                                   std::chrono::milliseconds wait) const;
  // Ends both directions, which wakes a reader blocked on the socket.
  void shutdown_both() const;

 private:
  int fd_ = -1;
};

// Splits "host:port"; the host may be a bracketed IPv6 literal.
TwsResult<std::pair<std::string, std::string>> split_address(std::string_view address);

// Connects within `timeout`. Error texts carry the system's own wording
// ("Connection refused").
TwsResult<Socket> connect_tcp(std::string_view address, std::chrono::milliseconds timeout);

}  // namespace quendrix::tws

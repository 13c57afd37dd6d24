#pragma once

#include <expected>
#include <string>

namespace quendrix::tws {

enum class TwsErrorKind {
  Connect,          // the TCP connection could not be made (address, refused, time-out)
  Handshake,        // the peer broke off or failed the version exchange or start-up
  Closed,           // the session is over: the peer closed it or the client was shut down
  Protocol,         // the peer sent something this client cannot read
  ServerVersion,    // the request needs a newer server than the one connected
  InvalidArgument,  // a value that cannot be written (control characters, unsupported kind)
  Timeout,          // no answer within the bound
  Server,           // TWS answered the request with an error message
  Io,               // writing to the socket failed
};

// A failure of the TWS client. text() is the display text.
struct TwsError {
  TwsErrorKind kind = TwsErrorKind::Io;
  std::string message;
  int code = 0;  // TWS error code of a Server error when known, else 0

  std::string text() const;

  friend bool operator==(const TwsError&, const TwsError&) = default;
};

template <class T>
using TwsResult = std::expected<T, TwsError>;

}  // namespace quendrix::tws

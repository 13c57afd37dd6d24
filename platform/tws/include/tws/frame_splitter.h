#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tws/tws_error.h"

namespace quendrix::tws {

// Cuts a byte stream into length-prefixed frames, however the bytes were
// split on the way. A length above kMaxFrameLength is a protocol error after
// which the stream cannot be trusted any more.
class FrameSplitter {
 public:
  void feed(std::string_view bytes);

  // The next complete frame's payload, nothing while it is still incomplete.
  TwsResult<std::optional<std::string>> next();

  // Bytes received and not yet handed out.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace quendrix::tws

/*
 * Cuts a TCP byte stream into frames, each a 4-byte big-endian length followed by that many
 * payload bytes. feed appends bytes and next hands out one whole payload, nothing while a frame is
 * incomplete, or a Protocol error for a length over kMaxFrameLength. start_ marks the first byte
 * not yet handed out.
 */
#include "tws/frame_splitter.h"

#include <fmt/format.h>

#include <cstdint>

#include "tws/wire_format.h"

namespace quendrix::tws {

void FrameSplitter::feed(std::string_view bytes) {
  // Drop what was handed out before growing, so the buffer stays as large as
  // one frame plus one read.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

TwsResult<std::optional<std::string>> FrameSplitter::next() {
  // Fewer than four bytes cannot even hold the length.
  if (buffered() < 4) return std::optional<std::string>{};
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + start_);
  const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  // The error leaves start_ where it was, so every later call returns the same error.
  if (length > kMaxFrameLength) {
    return std::unexpected(
        TwsError{TwsErrorKind::Protocol,
                 fmt::format("TWS sent a frame of {} bytes, more than the {} allowed", length,
                             kMaxFrameLength),
                 0});
  }
  // Safe from underflow because at least four bytes are buffered by now.
  if (buffered() - 4 < length) return std::optional<std::string>{};
  std::string payload = buffer_.substr(start_ + 4, length);
  start_ += 4 + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return std::optional<std::string>(std::move(payload));
}

}  // namespace quendrix::tws

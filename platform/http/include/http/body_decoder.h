#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::http {

// Decodes an answer body in its content encodings while it arrives: gzip
// (and x-gzip), deflate, br and zstd, in the reverse of the order listed.
// A body in any other encoding passes as it came. Decoders keep bounded
// windows, so a small body that inflates without end costs only what the
// sink accepts.
class BodyDecoder {
 public:
  // Takes decoded bytes; false stops the decoding (the caller's limit).
  using Sink = std::function<bool(std::string_view)>;

  // `content_encodings`: the values of the answer's Content-Encoding
  // headers, in order.
  explicit BodyDecoder(const std::vector<std::string>& content_encodings);
  BodyDecoder(BodyDecoder&&) noexcept;
  BodyDecoder& operator=(BodyDecoder&&) noexcept;
  ~BodyDecoder();

  // Decodes the next bytes into `sink`: false when the sink stopped, an
  // error text when the bytes do not decode.
  std::expected<bool, std::string> feed(std::string_view bytes, const Sink& sink);
  // After the last bytes: an error when an encoded stream is incomplete.
  std::expected<void, std::string> finish();

  struct Stage;

 private:
  std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace quendrix::http

/*
 * Undoes a body's Content-Encoding stack as bytes arrive, never holding the encoded body whole.
 * The constructor turns the header values into one stage per encoding, the last applied first.
 * feed pushes each chunk through the stages in turn, each passing its output to the next and the
 * last to the caller's sink. finish then checks that every stage saw its stream end. An encoding
 * it does not know leaves no stages, so the bytes reach the sink as they came. A sink that returns
 * false stops the chain, and feed then returns false rather than an error.
 */
#include "http/body_decoder.h"

#include <brotli/decode.h>
#include <fmt/format.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <optional>

#include "text/ascii.h"

namespace quendrix::http {

// One decoding step: bytes in, decoded bytes to the sink.
struct BodyDecoder::Stage {
  virtual ~Stage() = default;
  // Returns true to go on, false once a sink has refused bytes, or an error text when the data
  // does not decode.
  virtual std::expected<bool, std::string> feed(std::string_view bytes, const Sink& sink) = 0;
  virtual bool complete() const = 0;
  virtual std::string_view name() const = 0;
};

namespace {

// Size of the stack buffer each call decodes into; more output than this reaches the sink over
// several calls.
constexpr std::size_t kChunk = 16 * 1024;
// A zstd frame may ask for a window this large at most (8 MiB, what web
// clients accept); a larger one is refused rather than allocated.
constexpr int kZstdWindowLogMax = 23;

std::string undecodable(std::string_view encoding, std::string_view why) {
  return fmt::format("the {} body does not decode: {}", encoding, why);
}

class ZlibStage final : public BodyDecoder::Stage {
 public:
  // 15 is zlib's largest window; adding 16 makes zlib expect the gzip header and trailer instead
  // of the zlib wrapper.
  explicit ZlibStage(bool gzip) : gzip_(gzip) { start(gzip ? 15 + 16 : 15); }
  ~ZlibStage() override { inflateEnd(&stream_); }

  std::expected<bool, std::string> feed(std::string_view bytes,
                                        const BodyDecoder::Sink& sink) override {
    // start may have failed to set up the stream; every later feed then reports it.
    if (failed_) return std::unexpected(undecodable(name(), "out of memory"));
    // zlib takes a non-const input pointer but only reads through it.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    std::array<char, kChunk> out;
    while (!ended_) {
      if (between_members_) {
        if (stream_.avail_in == 0) break;
        // Gzip bodies may hold several members; anything else after the
        // end is ignored.
        if (stream_.next_in[0] != 0x1f) {
          ended_ = true;
          break;
        }
        between_members_ = false;
        inflateReset(&stream_);
      }
      stream_.next_out = reinterpret_cast<Bytef*>(out.data());
      stream_.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      // Tried once and only before any output, so nothing already passed to the sink is decoded
      // twice; the chunk is fed again from its first byte with -15, zlib's raw deflate mode.
      if (rc == Z_DATA_ERROR && !gzip_ && !produced_ && !raw_) {
        // Some servers send "deflate" without its zlib wrapper.
        inflateEnd(&stream_);
        raw_ = true;
        start(-15);
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_.avail_in = static_cast<uInt>(bytes.size());
        continue;
      }
      // Z_BUF_ERROR only means no progress was possible with this input, so it is not a failure.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return std::unexpected(
            undecodable(name(), stream_.msg != nullptr ? stream_.msg : "bad data"));
      const std::size_t made = out.size() - stream_.avail_out;
      if (made > 0) {
        produced_ = true;
        if (!sink(std::string_view(out.data(), made))) return false;
      }
      if (rc == Z_STREAM_END) {
        // At the end of a gzip member another may follow; a deflate stream is over for good, and
        // the loop's condition skips any bytes after it.
        between_members_ = gzip_;
        ended_ = !gzip_;
        continue;
      }
      // Output room left: every byte given has been decoded.
      if (stream_.avail_out > 0 || rc == Z_BUF_ERROR) break;
    }
    return true;
  }
  // A gzip body that stopped between members is whole.
  bool complete() const override { return ended_ || between_members_; }
  std::string_view name() const override { return gzip_ ? "gzip" : "deflate"; }

 private:
  void start(int window_bits) {
    stream_ = {};
    if (inflateInit2(&stream_, window_bits) != Z_OK) failed_ = true;
  }

  z_stream stream_{};
  bool gzip_;
  bool raw_ = false;
  bool produced_ = false;
  bool ended_ = false;
  bool between_members_ = false;
  bool failed_ = false;
};

class BrotliStage final : public BodyDecoder::Stage {
 public:
  // A null instance is not an error here; each feed reports it.
  BrotliStage() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~BrotliStage() override {
    if (state_ != nullptr) BrotliDecoderDestroyInstance(state_);
  }

  std::expected<bool, std::string> feed(std::string_view bytes,
                                        const BodyDecoder::Sink& sink) override {
    if (state_ == nullptr) return std::unexpected(undecodable(name(), "out of memory"));
    auto next_in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t avail_in = bytes.size();
    std::array<std::uint8_t, kChunk> out;
    while (!ended_) {
      std::uint8_t* next_out = out.data();
      std::size_t avail_out = out.size();
      const BrotliDecoderResult rc = BrotliDecoderDecompressStream(state_, &avail_in, &next_in,
                                                                   &avail_out, &next_out, nullptr);
      if (rc == BROTLI_DECODER_RESULT_ERROR)
        return std::unexpected(
            undecodable(name(), BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state_))));
      const std::size_t made = out.size() - avail_out;
      if (made > 0 && !sink(std::string_view(reinterpret_cast<const char*>(out.data()), made)))
        return false;
      // SUCCESS ends the stream and any trailing input is ignored; NEEDS_MORE_OUTPUT loops with an
      // empty buffer; NEEDS_MORE_INPUT means this chunk is used up.
      if (rc == BROTLI_DECODER_RESULT_SUCCESS) ended_ = true;
      if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) break;
    }
    return true;
  }
  bool complete() const override { return ended_; }
  std::string_view name() const override { return "br"; }

 private:
  BrotliDecoderState* state_;
  bool ended_ = false;
};

class ZstdStage final : public BodyDecoder::Stage {
 public:
  ZstdStage() : stream_(ZSTD_createDStream()) {
    if (stream_ != nullptr) ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kZstdWindowLogMax);
  }
  ~ZstdStage() override { ZSTD_freeDStream(stream_); }

  std::expected<bool, std::string> feed(std::string_view bytes,
                                        const BodyDecoder::Sink& sink) override {
    if (stream_ == nullptr) return std::unexpected(undecodable(name(), "out of memory"));
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::array<char, kChunk> out;
    for (;;) {
      ZSTD_outBuffer buffer{out.data(), out.size(), 0};
      const std::size_t rc = ZSTD_decompressStream(stream_, &buffer, &in);
      if (ZSTD_isError(rc) != 0) return std::unexpected(undecodable(name(), ZSTD_getErrorName(rc)));
      // zstd returns 0 once a frame is decoded and flushed; bytes of a later frame make it
      // non-zero again, so complete reflects the last call.
      frame_done_ = rc == 0;
      if (buffer.pos > 0 && !sink(std::string_view(out.data(), buffer.pos))) return false;
      // All input taken and the output not full: nothing more to flush.
      if (in.pos == in.size && buffer.pos < buffer.size) break;
    }
    return true;
  }
  bool complete() const override { return frame_done_; }
  std::string_view name() const override { return "zstd"; }

 private:
  ZSTD_DStream* stream_;
  bool frame_done_ = false;
};

// Lower-cases the comma-separated tokens of every value in order, removes spaces and tabs, and
// drops empty ones and "identity": {"gzip, br", "Identity"} gives {"gzip", "br"}.
std::vector<std::string> encoding_tokens(const std::vector<std::string>& values) {
  std::vector<std::string> tokens;
  for (const std::string& value : values) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      std::string token = text::ascii_lower(rest.substr(0, comma));
      std::erase_if(token, [](char c) { return c == ' ' || c == '\t'; });
      if (!token.empty() && token != "identity") tokens.push_back(std::move(token));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return tokens;
}

// nullptr for any token without a stage, which makes the constructor give up on decoding.
std::unique_ptr<BodyDecoder::Stage> stage_for(std::string_view token) {
  if (token == "gzip" || token == "x-gzip") return std::make_unique<ZlibStage>(true);
  if (token == "deflate") return std::make_unique<ZlibStage>(false);
  if (token == "br") return std::make_unique<BrotliStage>();
  if (token == "zstd") return std::make_unique<ZstdStage>();
  return nullptr;
}

}  // namespace

BodyDecoder::BodyDecoder(const std::vector<std::string>& content_encodings) {
  const std::vector<std::string> tokens = encoding_tokens(content_encodings);
  // The last encoding applied is undone first.
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
    auto stage = stage_for(*token);
    if (!stage) {
      stages_.clear();  // an encoding we cannot undo: the body as it came
      return;
    }
    stages_.push_back(std::move(stage));
  }
}

BodyDecoder::BodyDecoder(BodyDecoder&&) noexcept = default;
BodyDecoder& BodyDecoder::operator=(BodyDecoder&&) noexcept = default;
BodyDecoder::~BodyDecoder() = default;

// The sink signature carries only a bool, so a stage's error text is parked in failure while false
// unwinds the chain, then returned as the error.
std::expected<bool, std::string> BodyDecoder::feed(std::string_view bytes, const Sink& sink) {
  // Each stage hands its output to the next; the last one to the sink.
  std::optional<std::string> failure;
  std::function<bool(std::size_t, std::string_view)> pass = [&](std::size_t at,
                                                                std::string_view chunk) {
    // With no stages, the bytes go straight to the sink.
    if (at == stages_.size()) return sink(chunk);
    auto fed = stages_[at]->feed(chunk, [&](std::string_view out) { return pass(at + 1, out); });
    if (!fed) {
      failure = std::move(fed.error());
      return false;
    }
    return *fed;
  };
  const bool going = pass(0, bytes);
  if (failure) return std::unexpected(std::move(*failure));
  return going;
}

// Call after the last feed; with no stages it always succeeds.
std::expected<void, std::string> BodyDecoder::finish() {
  for (const auto& stage : stages_) {
    if (!stage->complete()) return std::unexpected(undecodable(stage->name(), "it ends early"));
  }
  return {};
}

}  // namespace quendrix::http

/*
 * Makes small compressed bodies that expand to many MiB of zero bytes, for testing how a client
 * limits decompression. A gzip or zstd body is one compressed MiB of zeros, repeated once per MiB.
 * Brotli instead feeds the same MiB to a single encoder stream over and over. zero_bomb keeps
 * every result in a static map behind a mutex, so only the first request for an encoding and size
 * pays for the compression.
 */
#include "fake_dxtrade/bomb_bodies.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quendrix::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

std::string gzip_member(const std::vector<char>& plain) {
  z_stream stream{};
  // windowBits 15 + 16 makes zlib write a gzip header and trailer instead of a zlib wrapper; level
  // 9 and memLevel 9 aim for the smallest member.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound sizes the buffer so that a single Z_FINISH call completes; total_out then trims
  // it to what was written.
  std::string out(deflateBound(&stream, plain.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string zstd_frame(const std::vector<char>& plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  const std::size_t size = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 19);
  if (ZSTD_isError(size) != 0) throw std::runtime_error("ZSTD_compress failed");
  out.resize(size);
  return out;
}

// Brotli has no members or frames to repeat: the whole stream is encoded,
// one MiB of zeros after another.
std::string brotli_stream(const std::vector<char>& plain, std::size_t mib) {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
  // LGWIN 24 gives a 16 MiB window, so long runs of zeros can refer back across each one-MiB
  // piece.
  BrotliEncoderSetParameter(state, BROTLI_PARAM_LGWIN, 24);
  std::string out;
  std::uint8_t buffer[64 * 1024];
  // Runs mib + 1 passes. The first mib passes give one MiB each with PROCESS, and a final FINISH
  // pass with no input closes the stream. For mib 2 that is passes 0 and 1, then a FINISH at 2.
  for (std::size_t i = 0; i <= mib; ++i) {
    const bool last = i == mib;
    std::size_t avail_in = last ? 0 : plain.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(plain.data());
    const auto op = last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
    // Drains output in 64 KiB pieces until the input is used up and no output is pending, and on
    // the last pass until the encoder reports the stream finished.
    do {
      std::size_t avail_out = sizeof buffer;
      std::uint8_t* next_out = buffer;
      BrotliEncoderCompressStream(state, op, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    } while (avail_in > 0 || BrotliEncoderHasMoreOutput(state) ||
             (last && !BrotliEncoderIsFinished(state)));
  }
  BrotliEncoderDestroyInstance(state);
  return out;
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string make_bomb(std::string_view encoding, std::size_t mib) {
  const std::vector<char> one_mib(kMiB, '\0');
  // Gzip members and zstd frames may follow one another in one body.
  if (encoding == "gzip") return repeated(gzip_member(one_mib), mib);
  if (encoding == "zstd") return repeated(zstd_frame(one_mib), mib);
  if (encoding == "br") return brotli_stream(one_mib, mib);
  throw std::invalid_argument("no bomb for this encoding");
}

}  // namespace

// The returned references stay valid because std::map never moves its elements and nothing is
// erased. Compression runs under the lock, so concurrent first calls wait for each other.
const std::string& zero_bomb(std::string_view encoding, std::size_t inflated_mib) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::size_t>, std::string> made;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(std::string(encoding), inflated_mib);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, make_bomb(encoding, inflated_mib)).first;
  return it->second;
}

}  // namespace quendrix::testing

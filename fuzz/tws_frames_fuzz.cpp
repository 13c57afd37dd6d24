// Bytes from TWS through the frame splitter and every message decoder. The
// first byte picks the server version (100 to 176); the rest is the stream.
// The splitter must cut the same frames whether the bytes come at once or in
// pieces, and no frame may crash a decoder or make it allocate beyond what
// the frame holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tws/frame_splitter.h"
#include "tws/incoming.h"
#include "tws/server_versions.h"

namespace {

using namespace quendrix::tws;

// Every frame the splitter hands out, and whether it stopped on an error.
struct Split {
  std::vector<std::string> frames;
  bool failed = false;
  bool operator==(const Split&) const = default;
};

Split split(std::string_view stream, std::size_t piece) {
  Split out;
  FrameSplitter splitter;
  for (std::size_t at = 0; at < stream.size() && !out.failed; at += piece) {
    splitter.feed(stream.substr(at, piece));
    while (true) {
      auto frame = splitter.next();
      if (!frame) {
        out.failed = true;
        break;
      }
      if (!*frame) break;
      out.frames.push_back(std::move(**frame));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int server_version =
      kMinServerVersion + data[0] % (kMaxServerVersion - kMinServerVersion + 1);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Split whole = split(stream, stream.size() + 1);
  if (split(stream, 7) != whole) std::abort();
  for (const std::string& frame : whole.frames) {
    const Incoming message = decode_message(frame, server_version);
    if (const auto* samples = std::get_if<SymbolSamples>(&message)) {
      if (samples->descriptions.size() > frame.size()) std::abort();
    }
  }
  return 0;
}

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendrix::testing {

// A small body in `encoding` ("gzip", "br" or "zstd") that decodes to
// `inflated_mib` MiB of zero bytes: what a hostile
// platform sends to exhaust a client's memory. Made once per size and
// encoding, then kept.
const std::string& zero_bomb(std::string_view encoding, std::size_t inflated_mib);

}  // namespace quendrix::testing

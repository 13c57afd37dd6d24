#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core_error.h"

namespace quendrix::dxtrade {

using Uuid = std::array<std::uint8_t, 16>;

// A version 4 UUID from the operating system's random source; an Io error
// when the source cannot be read.
Result<Uuid> random_uuid();

// The UUID read as one unsigned 128-bit big-endian number, mod 9000, + 1000:
// always four digits.
int request_number(const Uuid& uuid);

// Lower-case 8-4-4-4-12 form.
std::string uuid_text(const Uuid& uuid);

}  // namespace quendrix::dxtrade

#pragma once

#include <cstdint>
#include <string>

namespace quendrix {

// Epoch milliseconds as UTC "%Y-%m-%dT%H:%M:%SZ"; the milliseconds are
// dropped, rounding toward the earlier second also before 1970. Instants
// outside the years 0000 to 9999 give the empty text.
std::string format_epoch_millis(std::int64_t ms);

}  // namespace quendrix

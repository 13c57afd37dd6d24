#pragma once

#include <string_view>

namespace quendrix {

// Writes all of `bytes` to the descriptor, going on after interruptions and
// short writes; false when the descriptor refused the rest.
bool write_whole(int fd, std::string_view bytes);

}  // namespace quendrix

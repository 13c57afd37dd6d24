#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix {

// `text` in rows of at most `columns` display cells, each broken after the
// last blank that fits, else inside a word: a reason that comes at the end of
// a message ("No space left on device") is never cut off. Empty text gives
// no rows; zero columns give the text as one row.
std::vector<std::string> wrapped_rows(std::string_view text, std::size_t columns);

}  // namespace quendrix

#pragma once

#include <string_view>

#include <fmt/format.h>

namespace quendrix {

// Writes one diagnostic line (a line feed is added) to standard error in a
// single write under one process-wide lock, so lines of different threads
// never interleave. A failed write loses the line.
void write_diagnostic_line(std::string_view line);

template <class... Args>
void diagnostic(fmt::format_string<Args...> format, Args&&... args) {
  write_diagnostic_line(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace quendrix

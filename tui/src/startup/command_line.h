#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace quendrix {

// The two options, each absent or given (an empty value is given).
struct CommandLine {
  std::optional<std::string> config;
  std::optional<std::string> debug_log;
};

// Parses the words of the command line (the first names the program). When
// the parser asks to stop, it has printed its text (help to `out`, errors and
// usage to `err`) and the result is the exit status: 0 for help, 2 for a
// rejected command line.
std::expected<CommandLine, int> parse_command_line(std::span<const std::string> words,
                                                   std::ostream& out, std::ostream& err);

}  // namespace quendrix

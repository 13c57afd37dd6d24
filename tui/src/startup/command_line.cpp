/*
 * Parses the command line with CLI11 into the two optional settings, and turns every parser stop
 * into an exit status. Arguments after the program name are checked as UTF-8 first. They are then
 * handed to the parser as a C-style argv that points into the words' own buffers.
 */
#include "startup/command_line.h"

#include <vector>

#include <CLI/CLI.hpp>

#include "text/utf8.h"

namespace quendrix {
namespace {

constexpr int kRejected = 2;

// Starts at index 1: the first word names the program and is not checked.
bool all_valid_utf8(std::span<const std::string> words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!text::is_valid_utf8(words[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<CommandLine, int> parse_command_line(std::span<const std::string> words,
                                                   std::ostream& out, std::ostream& err) {
  CLI::App app{"Velmorant TUI", "quendrix-tui"};
  app.failure_message(CLI::FailureMessage::help);

  std::string config;
  std::string debug_log;
  CLI::Option* config_option =
      app.add_option("-c,--config", config, "Path to config file")->type_name("<CONFIG>");
  CLI::Option* debug_log_option =
      app.add_option("--debug-log", debug_log,
                     "Write debug logs to this file (overrides config tui.debug_log)")
          ->type_name("<DEBUG_LOG>");

  try {
    // The parser takes any bytes; the program only works with text.
    if (!all_valid_utf8(words)) {
      throw CLI::ValidationError("A command-line argument is not valid UTF-8",
                                 CLI::ExitCodes::ValidationError);
    }
    std::vector<const char*> argv;
    argv.reserve(words.size());
    for (const auto& word : words) argv.push_back(word.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error, out, err);
    // Help gives status 0 and is passed through; any other stop becomes 2.
    return std::unexpected(status == 0 ? 0 : kRejected);
  }

  CommandLine line;
  // count() tells an option given empty apart from one left out.
  if (config_option->count() > 0) line.config = config;
  if (debug_log_option->count() > 0) line.debug_log = debug_log;
  return line;
}

}  // namespace quendrix

#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "config/config.h"
#include "core_error.h"
#include "startup/command_line.h"

namespace quendrix {

// What start-up knows once the configuration is loaded: the parsed options,
// the path the configuration came from and the configuration itself.
struct StartupContext {
  CommandLine options;
  std::filesystem::path config_path;
  Config config;
};

// The --config value unchanged (also when empty), else the default path.
Result<std::filesystem::path> choose_config_path(const CommandLine& options);

// Chooses the path and loads the configuration from it.
Result<StartupContext> load_startup_context(CommandLine options);

// Writes "Config error: {}" for the error and returns the exit status 1.
int report_config_error(const CoreError& error, std::ostream& err);

// The whole start-up; returns the process's exit status.
int run_startup(std::span<const std::string> words, std::ostream& out, std::ostream& err);

}  // namespace quendrix

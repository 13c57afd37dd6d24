#pragma once

#include <cstddef>
#include <filesystem>

#include "config/config.h"
#include "core_error.h"

namespace quendrix {

// Largest configuration file read; a longer one is refused.
inline constexpr std::size_t kMaxConfigFileBytes = 16 * 1024 * 1024;

// Reads and checks the configuration file (a regular file only). Every failure is a Config error:
// "Config file not found: ...", "Failed to read ...: ..." or
// "Failed to parse ...: ...". Nothing on disk is created or changed.
Result<Config> load_config(const std::filesystem::path& path);

// The parsing step alone, for a document already read; `source` names it in
// the reader's error text.
Result<Config> parse_config(std::string_view document, std::string_view source);

}  // namespace quendrix

#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.h"
#include "core_error.h"

namespace quendrix {

// The configuration as the text of a TOML file: top-level keys, [broker],
// [account], [tui], then one [[hotkeys]] per binding. The legacy user name
// and password are never written.
Result<std::string> serialize_config(const Config& config);

// Writes the configuration to `path`, or to config_path() when no path or an
// empty one is given. The file is replaced whole or not at all: the text goes
// to a temporary file beside it that is then renamed over it (written in
// place only when its folder refuses new files, and then never left
// shortened: on a failure its old bytes are put back). A new file is readable by
// its owner only; an existing one keeps its permissions.
Result<void> save_config(const Config& config,
                         const std::optional<std::filesystem::path>& path = std::nullopt);

}  // namespace quendrix

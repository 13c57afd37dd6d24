#pragma once

#include "config/toml_library.h"

#include "config/config.h"
#include "config/toml_values.h"

namespace quendrix {

// Maps a parsed document onto Config: keys in file order, unknown keys
// skipped, the first failing value wins, absent fields take their defaults.
TomlRead<Config> config_from_toml(const toml::table& root);

}  // namespace quendrix

#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core_error.h"

namespace quendrix {

// APPDATA/quendrix/config.toml; fails when APPDATA is unset or not UTF-8.
// Nothing on disk is examined.
Result<std::filesystem::path> config_path();

// The same rule applied to a given APPDATA value (absent when unset).
Result<std::filesystem::path> config_path_from(std::optional<std::string_view> appdata);

}  // namespace quendrix

#include "config/config_path.h"

#include <cstdlib>

#include "text/utf8.h"

namespace quendrix {

Result<std::filesystem::path> config_path_from(std::optional<std::string_view> appdata) {
  if (!appdata || !text::is_valid_utf8(*appdata)) {
    return std::unexpected(CoreError::config("Cannot determine APPDATA directory"));
  }
  // operator/ adds a separator only where one is missing; an empty base gives
  // the relative quendrix/config.toml.
  return std::filesystem::path(*appdata) / "quendrix" / "config.toml";
}

Result<std::filesystem::path> config_path() {
  const char* raw = std::getenv("APPDATA");
  return config_path_from(raw ? std::optional<std::string_view>(raw) : std::nullopt);
}

}  // namespace quendrix

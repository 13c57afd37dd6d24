// The configuration loader over any file text: it must answer with a
// configuration or an error, and a loaded configuration must save and load
// back to the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/load_config.h"
#include "config/save_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = quendrix::parse_config(text, "fuzz.toml");
  if (!loaded) return 0;

  // Saving drops the legacy credentials by design.
  loaded->broker.username.reset();
  loaded->broker.password.reset();
  const auto saved = quendrix::serialize_config(*loaded);
  if (!saved) return 0;  // a refresh_ms no TOML integer holds

  const auto reloaded = quendrix::parse_config(*saved, "saved.toml");
  if (!reloaded) {
    std::fprintf(stderr, "saved text does not load: %s\n%s\n", reloaded.error().display().c_str(),
                 saved->c_str());
    std::abort();
  }
  // Compared as saved text, so that a NaN quantity still counts as equal.
  const auto saved_again = quendrix::serialize_config(*reloaded);
  if (!saved_again || *saved_again != *saved) {
    std::fprintf(stderr, "configuration changed on a save and load:\n%s\n", saved->c_str());
    std::abort();
  }
  return 0;
}

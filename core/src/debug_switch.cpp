/*
 * Decides once per DebugSwitch, from the QUENDRIX_DEBUG variable, whether debug output is on;
 * debug_enabled holds one switch for the whole process.
 */
#include "debug_switch.h"

#include <cstdlib>

#include "text/utf8.h"

namespace quendrix {

bool debug_switch_from(std::optional<std::string_view> raw_value) {
  return raw_value.has_value() && text::is_valid_utf8(*raw_value);
}

bool DebugSwitch::enabled() {
  // call_once makes any racing first callers wait until enabled_ is set.
  std::call_once(once_, [this] {
    const char* raw = std::getenv("QUENDRIX_DEBUG");
    enabled_ = debug_switch_from(raw ? std::optional<std::string_view>(raw) : std::nullopt);
  });
  return enabled_;
}

bool debug_enabled() {
  static DebugSwitch core_switch;
  return core_switch.enabled();
}

}  // namespace quendrix

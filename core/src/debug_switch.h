#pragma once

#include <mutex>
#include <optional>
#include <string_view>

namespace quendrix {

// On when the variable exists and holds valid UTF-8, whatever its value
// ("" and "0" included).
bool debug_switch_from(std::optional<std::string_view> raw_value);

// One holder of the debug switch: computed from QUENDRIX_DEBUG on first use,
// exactly once even when several threads ask at the same moment.
class DebugSwitch {
 public:
  bool enabled();

 private:
  std::once_flag once_;
  bool enabled_ = false;
};

// The core's own holder (the state store's lines).
bool debug_enabled();

}  // namespace quendrix

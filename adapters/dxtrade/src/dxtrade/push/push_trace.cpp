/*
 * Routes each enabled trace line into a capture vector when one is set, or else out as a
 * diagnostic line.
 */
#include "dxtrade/push/push_trace.h"

#include "debug_switch.h"
#include "diagnostics.h"

namespace quendrix::dxtrade {

const PushTrace& PushTrace::standard() {
  static DebugSwitch push_switch;
  // Function-local statics: the switch and the trace are built once, at the first call, and then
  // shared.
  static const PushTrace trace(push_switch.enabled(), nullptr);
  return trace;
}

void PushTrace::emit(std::string line) const {
  if (sink_ != nullptr) {
    sink_->push_back(std::move(line));
  } else {
    write_diagnostic_line(line);
  }
}

}  // namespace quendrix::dxtrade

/*
 * Reports reads that TWS broke off with a failure; timeouts and closed sessions are not written.
 */
#include "ibkr/reads/read_outcome.h"

#include "diagnostics.h"

namespace quendrix::ibkr {

void report_failed_read(std::string_view what, const tws::StreamEnd& end) {
  if (end.reason != tws::StreamEnd::Reason::Failed) return;
  diagnostic("[ibkr] reading {} ended early: {}", what, end.text);
}

}  // namespace quendrix::ibkr

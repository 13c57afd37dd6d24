/*
 * Disconnects first, because disconnect writes "Disconnected" to the status line, then puts the
 * refusal there.
 */
#include "app/loop/refused_session.h"

#include <fmt/format.h>

#include "debug_log.h"

namespace quendrix {

void end_refused_session(App& app, const CoreError& refusal) {
  app.disconnect();
  app.status_line = fmt::format("Connection failed: {}", refusal);
  debug_log("session refused: {}", refusal);
}

}  // namespace quendrix

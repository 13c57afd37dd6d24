#pragma once

#include "app/app.h"
#include "core_error.h"

namespace quendrix {

// The adapter refused to go on with the session (the platform made current
// an account it may not trade on): it ends as a refused connect does,
// disconnected, the refusal on the status line.
void end_refused_session(App& app, const CoreError& refusal);

}  // namespace quendrix

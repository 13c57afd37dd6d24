#pragma once

#include "fake_tws_server.h"

namespace quendrix::testing::fake_tws {

// Positions answers that swap their rows each time: the first lists MES
// then QM, the second (the terminal's first position poll) QM then MES, and
// so on. The rest of the session is whatever the server was given before.
void answer_positions_reordering(FakeTwsServer& server);

}  // namespace quendrix::testing::fake_tws

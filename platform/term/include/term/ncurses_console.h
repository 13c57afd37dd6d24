#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "term/console.h"
#include "term/terminal_handover.h"

namespace quendrix::term {

struct NcursesOptions {
  int input_fd = 0;
  int output_fd = 1;
  // Tried in order when $TERM is unset or unknown to terminfo.
  std::vector<std::string> fallback_terms{"xterm-256color", "xterm"};
  // How long a lone ESC waits for the rest of a key sequence.
  std::chrono::milliseconds esc_delay{25};
  // Keep a copy to reach the terminal from other threads while the console is up.
  TerminalHandover handover{};
};

// The palette index to ask of a terminal with `colors` colours, -1 for its
// default colour. Eight-colour terminals get the bright half folded onto the
// normal half, dark gray onto gray so that it stays readable.
int terminal_color_index(Color color, int colors);

// Sets the terminal up for full-screen use: raw mode, the alternate screen,
// a cleared screen, bracketed paste. Everything done is undone again when a
// later step fails. The console restores the terminal on restore() or when
// destroyed.
TermResult<std::unique_ptr<Console>> open_ncurses_console(const NcursesOptions& options = {});

}  // namespace quendrix::term

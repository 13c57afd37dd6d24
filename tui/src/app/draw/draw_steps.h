#pragma once

#include "term/frame.h"
#include "term/rect.h"

namespace quendrix {

struct App;

// The steps of App::draw beyond the header, metrics and footer lines.
void draw_tables(App& app, term::Frame& frame, term::Rect area);
void draw_dialog(const App& app, term::Frame& frame);

}  // namespace quendrix

/*
 * Tests Terminal against a console that records each draw and hide_cursor call and keeps every
 * frame it is given. Each Terminal::draw is expected to ask the console for its size, give the
 * closure a blank frame of that size, pass the frame to Console::draw and then hide the cursor. An
 * error from Console::draw comes back as the result of Terminal::draw.
 */
#include "term/terminal.h"

#include <gtest/gtest.h>

#include <vector>

namespace quendrix::term {
namespace {

// Just enough console to watch what Terminal does with it.
struct RecordingConsole : Console {
  // The size handed to Terminal; a test changes it between draws to check that the next frame
  // follows it.
  Size screen{10, 3};
  // When set, draw records the call and fails with this error without storing a frame.
  std::optional<TermError> draw_error;
  std::vector<Buffer> frames;
  std::vector<std::string> calls;

  TermResult<Size> size() override { return screen; }
  TermResult<void> draw(const Buffer& frame) override {
    calls.push_back("draw");
    if (draw_error) return std::unexpected(*draw_error);
    frames.push_back(frame);
    return {};
  }
  TermResult<void> hide_cursor() override {
    calls.push_back("hide");
    return {};
  }
  TermResult<void> show_cursor() override { return {}; }
  // Never yields an event, since these tests only draw.
  TermResult<std::optional<Event>> wait_event(std::chrono::milliseconds, int) override {
    return std::nullopt;
  }
  TermResult<bool> input_waiting() override { return false; }
  TermResult<std::vector<KeyEvent>> discard_pending_input() override { return {}; }
  TermResult<void> restore() override { return {}; }
};

TEST(Terminal, EachDrawPaintsAFreshFrameOfTheConsolesSizeAndHidesTheCursor) {
  RecordingConsole console;
  Terminal terminal(console);
  ASSERT_TRUE(terminal.draw([](Frame& f) { f.buffer().set_string(0, 0, "first", {}); }));
  // The first frame was 10x3, so the second must take the new 4x2 size.
  console.screen = Size{4, 2};
  Rect seen;
  ASSERT_TRUE(terminal.draw([&](Frame& f) {
    seen = f.area();
    f.buffer().set_string(0, 1, "ab", {});
  }));
  EXPECT_EQ(seen, (Rect{0, 0, 4, 2}));
  ASSERT_EQ(console.frames.size(), 2u);
  EXPECT_EQ(console.frames[1].lines(), (std::vector<std::string>{"    ", "ab  "}));
  ASSERT_TRUE(terminal.draw([](Frame& f) { f.buffer().set_string(0, 0, "x", {}); }));
  EXPECT_EQ(console.frames[2].lines(), (std::vector<std::string>{"x   ", "    "}))
      << "nothing of the previous frame may remain";
  // The cursor is hidden after every draw, not just once.
  EXPECT_EQ(console.calls,
            (std::vector<std::string>{"draw", "hide", "draw", "hide", "draw", "hide"}));
}

TEST(Terminal, DrawFailureIsReturned) {
  RecordingConsole console;
  console.draw_error = TermError{"cannot write to the terminal"};
  Terminal terminal(console);
  const auto drawn = terminal.draw([](Frame&) {});
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().message, "cannot write to the terminal");
}

}  // namespace
}  // namespace quendrix::term

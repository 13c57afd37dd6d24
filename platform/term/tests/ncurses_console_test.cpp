/*
 * Drives the ncurses console end to end through a pseudo-terminal. PtySession forks a child whose
 * terminal is the pseudo-terminal. The child opens the console, runs a scenario that reports
 * through a pipe, restores the terminal and reports whether it is cooked again. Meanwhile the
 * parent types bytes, resizes or hangs up the terminal, and reads both the screen output and the
 * report. The checks cover setup and teardown sequences, key decoding, handing the terminal
 * between threads, large pastes, discarded input, redrawing only changes, resizing, a closed
 * terminal, colour folding and refusing unusable terminals.
 */
#include "term/ncurses_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "term/terminal.h"
#include "term/terminal_handover.h"

namespace quendrix::term {
namespace {

using namespace std::chrono_literals;

// Runs `scenario` in a child whose terminal is a fresh pseudo-terminal of
// 40x10; the child reports through a pipe. The parent plays the user.
class PtySession {
 public:
  explicit PtySession(const std::function<void(Console&, int report_fd)>& scenario,
                      const NcursesOptions& options = {}) {
    int report[2];
    // Without a pipe the session stays unstarted, and started() then fails the check.
    if (::pipe(report) != 0) return;
    winsize size{};
    size.ws_row = 10;
    size.ws_col = 40;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    // In the child, the standard streams are the pseudo-terminal's slave side.
    if (pid_ == 0) {
      ::close(report[0]);
      ::signal(SIGHUP, SIG_IGN);  // we want to see how the console notices
      ::setenv("TERM", "xterm-256color", 1);
      // TERM is fixed beforehand so that what gets written does not depend on the environment. A
      // console that cannot open ends the child with status 1.
      auto console = open_ncurses_console(options);
      if (!console) {
        report_line(report[1], "open failed: " + console.error().message);
        ::_exit(1);
      }
      // The console is restored after the scenario whatever the scenario did, and the report ends
      // with how that went.
      scenario(**console, report[1]);
      auto restored = (*console)->restore();
      termios mode{};
      // Cooked means line editing, echo and signal keys are all back on.
      const bool cooked = ::tcgetattr(0, &mode) == 0 &&
                          (mode.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
      report_line(report[1], restored ? (cooked ? "restored" : "restored but still raw")
                                      : "restore failed: " + restored.error().message);
      ::_exit(0);
    }
    ::close(report[1]);
    report_ = report[0];
  }

  // SIGKILL and waitpid reap a child that is still running. exit_status clears pid_ once it has
  // reaped the child, so a finished child is not killed again.
  ~PtySession() {
    if (master_ >= 0) ::close(master_);
    if (report_ >= 0) ::close(report_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && master_ >= 0 && report_ >= 0; }

  static void report_line(int fd, const std::string& line) {
    // One write per line, newline included. A failed write is ignored.
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
  }

  // Reads the terminal's output until `needle` shows up or time runs out.
  bool read_screen_until(const std::string& needle, std::chrono::milliseconds limit = 5s) {
    return read_until(master_, screen_, needle, limit);
  }
  bool read_report_until(const std::string& needle, std::chrono::milliseconds limit = 5s) {
    return read_until(report_, report_text_, needle, limit);
  }
  void type(std::string_view bytes) {
    (void)!::write(master_, bytes.data(), bytes.size());
    // Each write gets time to be read as its own burst, which keeps a lone Esc apart from the next
    // write's bytes. What the child drew in the meantime is collected.
    std::this_thread::sleep_for(60ms);
    drain();
  }
  void resize(unsigned short cols, unsigned short rows) {
    // Setting the size on the master side makes the kernel send SIGWINCH to the child.
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // With the master closed the child's terminal is hung up. The child ignores SIGHUP, so it must
  // notice the hang-up through its reads.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }
  // Output written after the child restored the terminal, until it exits.
  void read_rest() {
    // The needle is not expected in the output, so this reads for up to 2s or until the output
    // ends.
    if (master_ >= 0) read_until(master_, screen_, "\x01never\x01", 2s);
  }
  int exit_status() {
    int status = -1;
    // pid_ is cleared after reaping so the destructor does not signal a finished process. A child
    // that did not exit normally gives -1.
    if (::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& screen() const { return screen_; }
  const std::string& report() const { return report_text_; }

 private:
  void drain() {
    // A zero limit collects only what is already there, without waiting.
    if (master_ >= 0) read_until(master_, screen_, "\x01never\x01", 0ms);
  }

  static bool read_until(int fd, std::string& into, const std::string& needle,
                         std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // into keeps all earlier output, so a needle seen before returns at once. The poll waits at
    // most the time left, and never less than zero.
    while (into.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, static_cast<int>(std::max(left.count(), 0L))) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      // End of data or a read error ends the wait with false, as a timeout does.
      if (n <= 0) return false;
      into.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  // Everything the child wrote to its terminal, from the start.
  std::string screen_;
  // Everything the child reported, in order.
  std::string report_text_;
};

// Draws a red bold line and a line of box drawing and symbol characters, then lets the Terminal
// go.
void draw_greeting(Console& console) {
  Terminal terminal(console);
  (void)terminal.draw([](Frame& frame) {
    frame.buffer().set_string(0, 0, "hello", Style{.fg = Color::Red, .bold = true});
    frame.buffer().set_string(0, 1, "┌─● x", Style{});
  });
}

TEST(NcursesConsole, SetsUpDrawsDecodesKeysAndRestores) {
  PtySession session([](Console& console, int report) {
    termios mode{};
    // Opening the console must have put the terminal in raw mode, with no line editing, echo or
    // signal keys.
    if (::tcgetattr(0, &mode) != 0 || (mode.c_lflag & (ICANON | ECHO | ISIG)) != 0) {
      PtySession::report_line(report, "not in raw mode");
    }
    draw_greeting(console);
    for (int i = 0; i < 20; ++i) {
      auto event = console.wait_event(3s);
      if (!event) {
        PtySession::report_line(report, "error: " + event.error().message);
        return;
      }
      // No event means the wait ended without input, so the loop keeps waiting.
      if (!*event) continue;
      PtySession::report_line(report, describe(**event));
      if (describe(**event) == "q") return;
    }
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_screen_until("hello")) << session.screen();
  // Each write is one key or sequence: Up in its CSI form, Down in its SS3 form, back-tab, Ctrl+a,
  // Alt+x, a lone Esc, a bracketed paste of three bytes, F1, and a sequence with no meaning, which
  // must produce no report line; then A and q.
  for (std::string_view keys : {"\x1b[A", "\x1bOB", "\x1b[Z", "\x01", "\x1bx", "\x1b",
                                "\x1b[200~hi\r\x1b[201~", "\x1bOP", "\x1b[99;9~", "A", "q"}) {
    session.type(keys);
  }
  ASSERT_TRUE(session.read_report_until("restored\n")) << session.report();
  session.read_rest();
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.report(),
            "Up\nDown\nShift+BackTab\nCtrl+a\nAlt+x\nEsc\npaste(3 bytes)\nF1\nA\nq\nrestored\n");

  const std::string& out = session.screen();
  const auto at = [&](std::string_view s) { return out.find(s); };
  EXPECT_NE(at("┌─●"), std::string::npos) << "box drawing needs a UTF-8 character type";
  // The alternate screen and bracketed paste modes must be switched on, the greeting drawn after
  // the switch, and both modes switched off with paste mode first.
  const auto alt_on = at("\x1b[?1049h"), paste_on = at("\x1b[?2004h");
  const auto paste_off = at("\x1b[?2004l"), alt_off = at("\x1b[?1049l");
  ASSERT_NE(alt_on, std::string::npos);
  ASSERT_NE(paste_on, std::string::npos);
  ASSERT_NE(paste_off, std::string::npos);
  ASSERT_NE(alt_off, std::string::npos);
  EXPECT_LT(alt_on, at("hello"));
  EXPECT_LT(paste_off, alt_off);
  // The cursor, hidden by each draw, must be shown again after the alternate screen is left.
  EXPECT_NE(out.find("\x1b[?25h", alt_off), std::string::npos) << "cursor shown at the end";
}

void draw_text(Console& console, std::string_view text) {
  Terminal terminal(console);
  (void)terminal.draw([text](Frame& frame) { frame.buffer().set_string(0, 0, text, Style{}); });
}

// Another thread (the signal thread) steps aside for a stop and takes the
// terminal again after it, then gives it back for good as the process ends
// without the UI thread; the UI thread draws nothing while it is aside, is
// told to draw anew once it is back, and its own restore writes nothing more.
TEST(NcursesConsole, AnotherThreadHandsTheTerminalOverAndBack) {
  const NcursesOptions options;
  const TerminalHandover handover = options.handover;
  PtySession session(
      [handover](Console& console, int report) {
        const auto say_mode = [report](const std::string& when) {
          termios mode{};
          const bool cooked =
              ::tcgetattr(0, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
          PtySession::report_line(report, when + (cooked ? ", cooked" : ", raw"));
        };
        // Runs each handover step on a thread of its own, as the signal thread would, and waits
        // for it to finish.
        const auto on_other_thread = [](const std::function<void()>& step) {
          std::thread(step).join();
        };
        draw_text(console, "hello");
        on_other_thread([&] { handover.step_aside(); });
        say_mode("aside");
        // This is drawn while the terminal is aside, so it must never reach the screen.
        draw_text(console, "unseen");
        on_other_thread([&] { handover.take_back(); });
        say_mode("back");
        // The first wait after taking the terminal back yields a resize to the current 40x10,
        // which is the cue to draw anew.
        auto event = console.wait_event(3s);
        PtySession::report_line(report, event && *event ? describe(**event) : "no event");
        draw_text(console, "again");
        std::thread waker([&] {
          std::this_thread::sleep_for(100ms);
          handover.wake();
        });
        // No keys are typed, so only the wake ends this hour-long wait, and the wait then returns
        // no event.
        auto woken = console.wait_event(std::chrono::hours(1));
        waker.join();
        PtySession::report_line(report, woken && !*woken ? "woken" : "not woken");
        // After give_back, the console's own restore, run when the scenario ends, must write
        // nothing more.
        on_other_thread([&] { handover.give_back(); });
        say_mode("given back");
      },
      options);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("restored\n")) << session.report();
  session.read_rest();
  EXPECT_EQ(session.report(),
            "aside, cooked\nback, raw\nresize(40x10)\nwoken\ngiven back, cooked\nrestored\n");

  const std::string& out = session.screen();
  std::size_t at = 0;
  // Each step must follow the one before it: paste mode and the alternate screen are left on
  // stepping aside, entered again on taking back, then left once more on give-back.
  for (std::string_view step : {"hello", "\x1b[?2004l", "\x1b[?1049l", "\x1b[?1049h", "\x1b[?2004h",
                                "again", "\x1b[?2004l", "\x1b[?1049l"}) {
    const std::size_t found = out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "no " << testing::PrintToString(std::string(step))
                                        << " after " << at << " in " << testing::PrintToString(out);
    at = found + step.size();
  }
  EXPECT_EQ(out.find("unseen"), std::string::npos) << "drawn while the terminal was aside";
  EXPECT_EQ(out.find("\x1b[?1049l", at), std::string::npos) << "written after the give-back";
}

// A terminal that takes no output (its flow stopped, as a stalled link
// leaves it) while the UI thread is stuck in a draw: stepping aside and
// giving back still end at once, each with the user's modes set, although
// the leave sequence cannot go out.
TEST(NcursesConsole, StalledTerminalIsHandedOverWithoutWaitingForOutput) {
  const NcursesOptions options;
  const TerminalHandover handover = options.handover;
  PtySession session(
      [handover](Console& console, int report) {
        const auto hand_over = [&](const std::string& name,
                                   void (TerminalHandover::*step)() const) {
          ::tcflow(STDOUT_FILENO, TCOOFF);
          // Output to the terminal was stopped just before, so this draw gets stuck while writing.
          std::thread stuck([&] { draw_text(console, "stuck " + name); });
          // Leaves time for the draw to reach its stuck write before the step starts.
          std::this_thread::sleep_for(200ms);
          const auto started = std::chrono::steady_clock::now();
          std::thread([&] { (handover.*step)(); }).join();
          // Only the step itself is timed, and under 3s counts as at once.
          const auto took = std::chrono::steady_clock::now() - started;
          termios mode{};
          const bool cooked =
              ::tcgetattr(0, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
          PtySession::report_line(report, name + (cooked ? ", cooked" : ", raw") +
                                              (took < 3s ? ", at once" : ", late"));
          ::tcflow(STDOUT_FILENO, TCOON);
          // Output was resumed just before this, so the stuck draw can finish and be joined.
          stuck.join();
        };
        draw_text(console, "hello");
        hand_over("aside", &TerminalHandover::step_aside);
        // Between the two hand-overs the terminal is taken back while output is flowing.
        handover.take_back();
        hand_over("given back", &TerminalHandover::give_back);
      },
      options);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("restored\n", 30s)) << session.report();
  EXPECT_EQ(session.report(), "aside, cooked, at once\ngiven back, cooked, at once\nrestored\n");
}

// A wait of trillions of milliseconds (a huge refresh_ms) waits for input
// like any other instead of overflowing its deadline.
TEST(NcursesConsole, LongestWaitEndsWithTheNextKey) {
  PtySession session([](Console& console, int report) {
    PtySession::report_line(report, "waiting");
    auto event = console.wait_event(std::chrono::milliseconds::max());
    PtySession::report_line(report, !event   ? "error: " + event.error().message
                                    : *event ? describe(**event)
                                             : "timed out");
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("waiting\n")) << session.report();
  session.type("k");
  ASSERT_TRUE(session.read_report_until("restored\n")) << session.report();
  EXPECT_EQ(session.report(), "waiting\nk\nrestored\n");
}

// A paste of megabytes is read in large reads, and the key typed right
// behind it in the same burst still arrives, after the paste.
TEST(NcursesConsole, LargePasteThenTheKeyBehindIt) {
  PtySession session([](Console& console, int report) {
    PtySession::report_line(report, "waiting");
    // Two events are expected: the paste and then the key behind it.
    for (int i = 0; i < 2; ++i) {
      auto event = console.wait_event(10s);
      PtySession::report_line(report, !event   ? "error: " + event.error().message
                                      : *event ? describe(**event)
                                               : "timed out");
    }
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("waiting\n")) << session.report();
  // One write: 2,000,000 bytes of paste between the start and end markers, then Up. The report
  // expects the paste capped at 1048576 bytes.
  session.type("\x1b[200~" + std::string(2'000'000, 'p') + "\x1b[201~\x1b[A");
  ASSERT_TRUE(session.read_report_until("restored\n", 20s)) << session.report();
  EXPECT_EQ(session.report(), "waiting\npaste(1048576 bytes)\nUp\nrestored\n");
}

// Keys typed while the program was busy are dropped, and named: Alt+q and
// an Escape-led arrow stay what they are. A key typed afterwards is read.
TEST(NcursesConsole, DiscardNamesTheKeysItDropped) {
  PtySession session([](Console& console, int report) {
    PtySession::report_line(report, "busy");
    // Busy until the keys are there: they come in one write.
    for (int i = 0; i < 1000 && !console.input_waiting().value_or(true); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    auto dropped = console.discard_pending_input();
    if (!dropped) {
      PtySession::report_line(report, "error: " + dropped.error().message);
      return;
    }
    std::string names = "dropped:";
    for (const KeyEvent& key : *dropped) names += " " + describe(key);
    PtySession::report_line(report, names);
    auto next = console.wait_event(10s);
    PtySession::report_line(report, !next   ? "error: " + next.error().message
                                    : *next ? describe(**next)
                                            : "timed out");
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("busy\n")) << session.report();
  // Plain x and q, Esc q as Alt+q, and Esc [ A as Up, all in one write.
  session.type("xq\x1bq\x1b[A");
  ASSERT_TRUE(session.read_report_until("dropped:", 10s)) << session.report();
  session.type("k");
  ASSERT_TRUE(session.read_report_until("restored\n", 10s)) << session.report();
  EXPECT_EQ(session.report(), "busy\ndropped: x q Alt+q Up\nk\nrestored\n");
}

TEST(NcursesConsole, SendsOnlyWhatChangedBetweenFrames) {
  PtySession session([](Console& console, int report) {
    Terminal terminal(console);
    const auto paint = [](const char* text) {
      // Each draw writes the given text at column 2 of row 3.
      return [text](Frame& frame) { frame.buffer().set_string(2, 3, text, {}); };
    };
    (void)terminal.draw(paint("first frame"));
    PtySession::report_line(report, "drawn");
    (void)console.wait_event(3s);  // the parent says when it has read the first frame
    (void)terminal.draw(paint("first frame"));
    (void)terminal.draw(paint("first frXme"));
    PtySession::report_line(report, "drawn again");
    (void)console.wait_event(3s);
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_report_until("drawn\n"));
  ASSERT_TRUE(session.read_screen_until("first frame"));
  // Output from here on belongs to the two redraws: the identical one and the one that changes a
  // single cell.
  const std::size_t before = session.screen().size();
  session.type("k");
  ASSERT_TRUE(session.read_report_until("drawn again\n"));
  ASSERT_TRUE(session.read_screen_until("X"));
  const std::string after = session.screen().substr(before);
  EXPECT_EQ(after.find("first"), std::string::npos) << "unchanged cells were sent again";
  // The bound leaves room for cursor positioning plus the one changed cell.
  EXPECT_LT(after.size(), 24u) << after;
  // A second key ends the child's last wait.
  session.type("k");
  ASSERT_TRUE(session.read_report_until("restored\n"));
}

TEST(NcursesConsole, ResizeArrivesAsAnEventWithTheNewSize) {
  PtySession session([](Console& console, int report) {
    draw_greeting(console);
    // Timeouts and errors are skipped, and the first event reported must be the resize.
    for (int i = 0; i < 50; ++i) {
      auto event = console.wait_event(3s);
      if (!event || !*event) continue;
      PtySession::report_line(report, describe(**event));
      if (std::holds_alternative<ResizeEvent>(**event)) break;
    }
    // Drawing again after the resize, the console's size must be the new one.
    draw_greeting(console);
    const auto size = console.size();
    PtySession::report_line(report,
                            size ? std::to_string(size->width) + "x" + std::to_string(size->height)
                                 : size.error().message);
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_screen_until("hello"));
  session.resize(30, 12);
  ASSERT_TRUE(session.read_report_until("restored\n")) << session.report();
  EXPECT_EQ(session.report(), "resize(30x12)\n30x12\nrestored\n");
}

TEST(NcursesConsole, DeadTerminalIsAnErrorNotABusyLoop) {
  PtySession session([](Console& console, int report) {
    draw_greeting(console);
    const auto start = std::chrono::steady_clock::now();
    // Up to 1000 waits are allowed. A closed terminal must end them with an error well within 5s
    // rather than return empty events over and over.
    for (int i = 0; i < 1000; ++i) {
      auto event = console.wait_event(10s);
      if (!event) {
        const auto took = std::chrono::steady_clock::now() - start;
        PtySession::report_line(report, "error: " + event.error().message);
        PtySession::report_line(report, took < 5s ? "fast" : "slow");
        return;
      }
    }
    PtySession::report_line(report, "spun");
  });
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.read_screen_until("hello"));
  session.hang_up();
  // Giving a dead terminal back may fail too; the child must get that far.
  ASSERT_TRUE(session.read_report_until("restore", 8s)) << session.report();
  EXPECT_TRUE(session.report().starts_with("error: the terminal was closed\nfast\nrestore"))
      << session.report();
  EXPECT_EQ(session.exit_status(), 0);
}

TEST(TerminalColorIndex, UsesThePaletteAndFoldsItOnEightColourTerminals) {
  // ncurses takes -1 as the terminal's default colour. With 16 or more colours the palette index
  // is used as it is. With 8 colours each light colour folds to a colour from 0 to 7: LightRed to
  // Red, LightCyan to Cyan, and DarkGray and White both to Gray.
  const struct {
    Color color;
    int with16;
    int with8;
  } cases[] = {
      {Color::Reset, -1, -1},  {Color::Black, 0, 0},  {Color::Red, 1, 1},
      {Color::Cyan, 6, 6},     {Color::Gray, 7, 7},   {Color::DarkGray, 8, 7},
      {Color::LightRed, 9, 1}, {Color::White, 15, 7}, {Color::LightCyan, 14, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_color_index(c.color, 256), c.with16) << color_name(c.color);
    EXPECT_EQ(terminal_color_index(c.color, 16), c.with16) << color_name(c.color);
    EXPECT_EQ(terminal_color_index(c.color, 8), c.with8) << color_name(c.color);
  }
}

TEST(NcursesConsole, RefusesWhatIsNotATerminalBeforeTouchingIt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe on both sides is refused as a non-terminal output.
  auto not_out = open_ncurses_console(NcursesOptions{.input_fd = fds[0], .output_fd = fds[1]});
  ASSERT_FALSE(not_out.has_value());
  EXPECT_EQ(not_out.error().message, "standard output is not a terminal");

  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // A terminal for output but a pipe for input means raw mode cannot be set, so the console is
  // refused.
  auto not_in = open_ncurses_console(NcursesOptions{.input_fd = fds[0], .output_fd = slave});
  ASSERT_FALSE(not_in.has_value());
  EXPECT_TRUE(not_in.error().message.starts_with("cannot switch the terminal to raw mode"))
      << not_in.error().message;
  pollfd pfd{master, POLLIN, 0};
  // The master side having nothing to read shows that nothing reached the terminal.
  EXPECT_EQ(::poll(&pfd, 1, 0), 0) << "nothing may be written to a terminal we refuse";
  for (int fd : {fds[0], fds[1], master, slave}) ::close(fd);
}

// A terminal type without cursor addressing is refused before the terminal
// is touched: no raw mode left behind, nothing written.
TEST(NcursesConsole, RefusesATerminalTypeThatCannotMoveTheCursor) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  // TERM is saved and put back before any assertion runs, so a failed check cannot leave the
  // process with TERM=dumb.
  const char* old_term = std::getenv("TERM");
  const std::string kept = old_term != nullptr ? old_term : "";
  ::setenv("TERM", "dumb", 1);
  auto console = open_ncurses_console(NcursesOptions{.input_fd = slave, .output_fd = slave});
  if (old_term != nullptr) {
    ::setenv("TERM", kept.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
  ASSERT_FALSE(console.has_value());
  EXPECT_EQ(console.error().message, "the terminal type (TERM=dumb) cannot move the cursor");
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  // Unchanged local modes show that raw mode was never set.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  pollfd pfd{master, POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 0), 0) << "nothing may be written to a terminal we refuse";
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace quendrix::term

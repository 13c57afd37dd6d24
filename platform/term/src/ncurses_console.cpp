#include "term/ncurses_console.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "expected/try.h"
#include "handover_state.h"
#include "sync/deadline.h"
#include "term/key_decoder.h"
#include "term/paste_collector.h"
#include "term/symbols.h"
#include "text/utf8.h"

namespace quendrix::term {
namespace {

using detail::TerminalModes;
using detail::write_all;

constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The screens draw box-drawing characters: make sure the character type is UTF-8.
void ensure_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

constexpr tcflag_t kRawLocalOff = ICANON | ECHO | ISIG | IEXTEN;
constexpr tcflag_t kRawInputOff = IXON | ICRNL | INLCR | IGNCR;

TermResult<void> apply_raw(int fd, termios base) {
  base.c_lflag &= ~kRawLocalOff;
  base.c_iflag &= ~kRawInputOff;
  if (::tcsetattr(fd, TCSANOW, &base) != 0) {
    return std::unexpected(TermError{errno_text("cannot switch the terminal to raw mode")});
  }
  return {};
}

// Raw mode by hand first, so that a terminal we cannot drive fails before
// anything is written to it.
TermResult<termios> enter_raw_mode(int fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return std::unexpected(TermError{errno_text("cannot switch the terminal to raw mode")});
  }
  QUENDRIX_TRY(apply_raw(fd, saved));
  return saved;
}

FILE* open_stream(int fd, const char* mode) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* stream = ::fdopen(copy, mode);
  if (stream == nullptr) ::close(copy);
  return stream;
}

// The current terminal type's string capability `name`, empty when it has none.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

short map_color(Color color, bool default_ok, bool is_fg) {
  const int index = terminal_color_index(color, COLORS);
  if (index < 0 && !default_ok) return is_fg ? COLOR_WHITE : COLOR_BLACK;
  return static_cast<short>(index);
}

class NcursesConsole final : public Console {
 public:
  NcursesConsole(const NcursesOptions& options, termios saved, FILE* in, FILE* out)
      : options_(options), shared_(options.handover.state()), saved_(saved), in_(in), out_(out) {}
  ~NcursesConsole() override { (void)restore(); }
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;

  TermResult<void> start();

  TermResult<Size> size() override;
  TermResult<void> draw(const Buffer& frame) override;
  TermResult<void> hide_cursor() override { return set_cursor(false); }
  TermResult<void> show_cursor() override { return set_cursor(true); }
  using Console::wait_event;
  TermResult<std::optional<Event>> wait_event(std::chrono::milliseconds timeout,
                                              int wake_fd) override;
  TermResult<bool> input_waiting() override;
  TermResult<std::vector<KeyEvent>> discard_pending_input() override;
  TermResult<void> restore() override;

 private:
  TermResult<void> usable() const;
  TermResult<void> set_cursor(bool visible);
  std::optional<RawInput> read_raw(std::chrono::milliseconds timeout);
  enum class Wait { TimedOut, Ready, Interrupted, Woken, HandedOver };
  TermResult<Wait> wait_readable(std::chrono::milliseconds timeout, int wake_fd = -1,
                                 bool watch_handover = true);
  PasteEvent read_paste();
  short pair_for(Color fg, Color bg);
  void put_cell(const Buffer& frame, std::uint32_t x, std::uint32_t y);

  TerminalModes modes() const;

  NcursesOptions options_;
  std::shared_ptr<detail::HandoverState> shared_;
  termios saved_;
  FILE* in_;
  FILE* out_;
  SCREEN* screen_ = nullptr;
  bool restored_ = false;
  bool colors_ = false;
  bool default_colors_ = false;
  std::optional<bool> cursor_visible_;
  std::string cursor_normal_;
  std::map<int, short> pairs_;
  Buffer shown_;  // what the screen holds since the last draw
  int idle_reads_ = 0;
};

TermResult<void> NcursesConsole::start() {
  auto guard = shared_->lock();
  const char* env_term = std::getenv("TERM");
  std::vector<std::string> types;
  if (env_term != nullptr && *env_term != '\0') types.emplace_back(env_term);
  types.insert(types.end(), options_.fallback_terms.begin(), options_.fallback_terms.end());
  for (const std::string& type : types) {
    screen_ = newterm(type.c_str(), out_, in_);
    if (screen_ != nullptr) break;
  }
  if (screen_ == nullptr) {
    return std::unexpected(TermError{std::string("cannot set up the terminal (TERM=") +
                                     (env_term ? env_term : "") + ")"});
  }
  set_term(screen_);
  // A terminal that cannot be told where to write gets no full screen (it
  // would show one line of it while the keys act blind).
  if (capability("cup").empty()) {
    delscreen(screen_);
    screen_ = nullptr;
    return std::unexpected(TermError{std::string("the terminal type (TERM=") +
                                     (env_term ? env_term : "") + ") cannot move the cursor"});
  }
  cursor_normal_ = capability("cnorm");
  // ncurses keeps the tty state it found as the one to give back at endwin;
  // that must be the user's, not our raw mode, so raw mode can go first on
  // the way out.
  ::tcsetattr(options_.input_fd, TCSANOW, &saved_);
  def_shell_mode();
  if (auto raw_mode = apply_raw(options_.input_fd, saved_); !raw_mode) return raw_mode;
  raw();
  noecho();
  nonl();
  def_prog_mode();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  set_escdelay(static_cast<int>(options_.esc_delay.count()));
  // Terminals that ignore the keypad-transmit switch send the cursor keys in
  // their other form; know both.
  for (const auto& [sequence, key] :
       {std::pair{"\x1b[A", KEY_UP}, std::pair{"\x1b[B", KEY_DOWN}, std::pair{"\x1b[C", KEY_RIGHT},
        std::pair{"\x1b[D", KEY_LEFT}, std::pair{"\x1b[H", KEY_HOME},
        std::pair{"\x1b[F", KEY_END}}) {
    if (key_defined(sequence) == 0) define_key(sequence, key);
  }
  define_key("\x1b[200~", static_cast<int>(kPasteStartKey));
  define_key("\x1b[201~", static_cast<int>(kPasteEndKey));
  if (has_colors() && start_color() == OK) {
    colors_ = true;
    default_colors_ = use_default_colors() == OK;
  }
  wclear(stdscr);
  if (wnoutrefresh(stdscr) == ERR || doupdate() == ERR) {
    return std::unexpected(TermError{"cannot write to the terminal"});
  }
  write_all(options_.output_fd, kPasteOn);
  shared_->arm(modes());
  shown_.resize(Rect{0, 0, static_cast<std::uint16_t>(std::max(0, getmaxx(stdscr))),
                     static_cast<std::uint16_t>(std::max(0, getmaxy(stdscr)))});
  return {};
}

// What another thread needs to give the terminal back and to take it again.
TerminalModes NcursesConsole::modes() const {
  TerminalModes modes;
  modes.input_fd = options_.input_fd;
  modes.output_fd = options_.output_fd;
  modes.user = saved_;
  if (::tcgetattr(options_.input_fd, &modes.program) != 0) modes.program = saved_;
  modes.leave = std::string(kPasteOff) + capability("sgr0") + capability("rmkx") +
                capability("rmcup") + cursor_normal_;
  modes.enter =
      capability("smcup") + capability("smkx") + capability("smm") + std::string(kPasteOn);
  modes.hide_cursor = capability("civis");
  return modes;
}

TermResult<void> NcursesConsole::restore() {
  if (restored_) return {};
  restored_ = true;
  auto guard = shared_->lock();
  // Given back by another thread already: the terminal is the user's.
  const bool ours = !shared_->given_away();
  shared_->disarm();
  // Raw mode off, then the alternate screen left, then the cursor shown.
  TermResult<void> result;
  if (!ours) {
    // Only what was allocated goes.
  } else if (::tcsetattr(options_.input_fd, TCSANOW, &saved_) != 0) {
    result = std::unexpected(TermError{errno_text("cannot switch raw mode off")});
  }
  if (screen_ != nullptr && ours) {
    write_all(options_.output_fd, kPasteOff);
    if (endwin() == ERR && result) {
      result = std::unexpected(TermError{"cannot leave the alternate screen"});
    }
  }
  std::fflush(stdout);
  // The cursor comes back whatever failed above.
  if (ours && !cursor_normal_.empty()) write_all(options_.output_fd, cursor_normal_);
  if (screen_ != nullptr) {
    delscreen(screen_);
    screen_ = nullptr;
  }
  std::fclose(in_);
  std::fclose(out_);
  return result;
}

TermResult<void> NcursesConsole::usable() const {
  if (restored_) return std::unexpected(TermError{"the terminal was already restored"});
  return {};
}

TermResult<Size> NcursesConsole::size() {
  QUENDRIX_TRY(usable());
  const int w = std::clamp(getmaxx(stdscr), 0, 0xFFFF);
  const int h = std::clamp(getmaxy(stdscr), 0, 0xFFFF);
  return Size{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
}

TermResult<void> NcursesConsole::set_cursor(bool visible) {
  QUENDRIX_TRY(usable());
  if (cursor_visible_ == visible) return {};
  auto guard = shared_->lock();
  shared_->cursor_hidden(!visible);
  // A terminal without the capability simply keeps its cursor.
  if (shared_->may_write()) curs_set(visible ? 1 : 0);
  cursor_visible_ = visible;
  return {};
}

short NcursesConsole::pair_for(Color fg, Color bg) {
  if (!colors_ || (fg == Color::Reset && bg == Color::Reset && default_colors_)) return 0;
  const int key = static_cast<int>(fg) * 32 + static_cast<int>(bg);
  if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
  const int next = static_cast<int>(pairs_.size()) + 1;
  if (next >= COLOR_PAIRS || next > 0x7FFF) return 0;
  const auto pair = static_cast<short>(next);
  if (init_pair(pair, map_color(fg, default_colors_, true),
                map_color(bg, default_colors_, false)) == ERR) {
    return 0;
  }
  pairs_.emplace(key, pair);
  return pair;
}

void NcursesConsole::put_cell(const Buffer& frame, std::uint32_t x, std::uint32_t y) {
  const Cell& cell = frame.at(x, y);
  wchar_t text[CCHARW_MAX + 1] = {};
  std::size_t n = 0;
  SymbolReader reader(cell.symbol);
  Symbol symbol;
  while (n < CCHARW_MAX && reader.next(symbol)) {
    text[n++] = static_cast<wchar_t>(text::decode_code_point(symbol.text));
  }
  // When the locale's idea of the width differs from ours the terminal would
  // shift the rest of the row: draw placeholders of the width we planned.
  const bool wide_ok =
      cell.width != 2 || (x + 1 < frame.area().right() && frame.at(x + 1, y).width == 0);
  if (n == 0 || !wide_ok || ::wcwidth(text[0]) != static_cast<int>(cell.width)) {
    text[0] = L'?';
    text[1] = L'\0';
  }
  const attr_t attr = cell.bold ? A_BOLD : A_NORMAL;
  const short pair = pair_for(cell.fg, cell.bg);
  cchar_t cc;
  setcchar(&cc, text, attr, pair, nullptr);
  // Adding at the bottom-right corner reports ERR although the cell is set.
  mvwadd_wch(stdscr, static_cast<int>(y), static_cast<int>(x), &cc);
  if (cell.width == 2 && text[0] == L'?' && x + 1 < frame.area().right()) {
    setcchar(&cc, L" ", attr, pair, nullptr);
    mvwadd_wch(stdscr, static_cast<int>(y), static_cast<int>(x + 1), &cc);
  }
}

TermResult<void> NcursesConsole::draw(const Buffer& frame) {
  QUENDRIX_TRY(usable());
  auto guard = shared_->lock();
  // The terminal is the shell's while the process is stopped.
  if (!shared_->may_write()) return {};
  const Rect screen{0, 0, static_cast<std::uint16_t>(std::max(0, getmaxx(stdscr))),
                    static_cast<std::uint16_t>(std::max(0, getmaxy(stdscr)))};
  // Taken back after a stop: what the screen shows is not known.
  const bool repaint = shared_->take_repaint();
  const bool full = repaint || shown_.area() != frame.area() || shown_.area() != screen;
  if (!full && shown_ == frame) return {};  // nothing changed: nothing to send
  if (full) {
    wclear(stdscr);  // a new size: repaint everything
  }
  if (repaint) clearok(curscr, TRUE);
  const Rect area = frame.area().intersection(screen);
  for (std::uint32_t y = area.top(); y < area.bottom(); ++y) {
    for (std::uint32_t x = area.left(); x < area.right(); ++x) {
      const Cell& cell = frame.at(x, y);
      if (cell.width == 0) {
        const bool covered = x > area.left() && frame.at(x - 1, y).width == 2;
        if (covered) continue;
      }
      if (!full && shown_.at(x, y) == cell) continue;
      put_cell(frame, x, y);
    }
  }
  if (wnoutrefresh(stdscr) == ERR || doupdate() == ERR) {
    return std::unexpected(TermError{"cannot write to the terminal"});
  }
  shown_ = frame;
  return {};
}

std::optional<RawInput> NcursesConsole::read_raw(std::chrono::milliseconds timeout) {
  // wget_wch refreshes a window changed since its last refresh (as a resize
  // changes it): that copy is made here without writing, so that nothing
  // reaches the terminal outside a draw.
  auto guard = shared_->lock();
  wnoutrefresh(stdscr);
  wtimeout(stdscr, static_cast<int>(std::min<long long>(timeout.count(), 0x7FFFFFFF)));
  wint_t wc = 0;
  const int got = wget_wch(stdscr, &wc);
  if (got == ERR) return std::nullopt;
  return got == KEY_CODE_YES ? RawInput::key(static_cast<std::uint32_t>(wc))
                             : RawInput::character(static_cast<std::uint32_t>(wc));
}

TermResult<NcursesConsole::Wait> NcursesConsole::wait_readable(std::chrono::milliseconds timeout,
                                                               int wake_fd, bool watch_handover) {
  // A negative descriptor is skipped by poll.
  pollfd pfds[3] = {{options_.input_fd, POLLIN, 0},
                    {wake_fd, POLLIN, 0},
                    {watch_handover ? shared_->wake_fd() : -1, POLLIN, 0}};
  const int n = ::poll(pfds, 3, static_cast<int>(std::min<long long>(timeout.count(), 0x7FFFFFFF)));
  if (n < 0) {
    if (errno == EINTR) return Wait::Interrupted;
    return std::unexpected(TermError{errno_text("cannot read from the terminal")});
  }
  if ((pfds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    return std::unexpected(TermError{"the terminal was closed"});
  }
  if ((pfds[0].revents & POLLIN) != 0) return Wait::Ready;
  if ((pfds[2].revents & POLLIN) != 0) return Wait::HandedOver;
  return n > 0 ? Wait::Woken : Wait::TimedOut;
}

TermResult<std::optional<Event>> NcursesConsole::wait_event(std::chrono::milliseconds timeout,
                                                            int wake_fd) {
  QUENDRIX_TRY(usable());
  using Clock = std::chrono::steady_clock;
  const auto deadline = sync::deadline_after<Clock>(Clock::now(), timeout);
  const ReadMore more = [this](std::chrono::milliseconds t) { return read_raw(t); };
  const KeyName name = [](std::uint32_t code) -> std::string_view {
    const char* n = keyname(static_cast<int>(code));
    return n != nullptr ? std::string_view(n) : std::string_view();
  };
  while (true) {
    // ncurses may hold bytes already (the rest of an unknown sequence).
    std::optional<RawInput> item = read_raw(std::chrono::milliseconds{0});
    if (!item) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      const TermResult<Wait> ready =
          wait_readable(std::max(left, std::chrono::milliseconds{0}), wake_fd);
      if (!ready) return std::unexpected(ready.error());
      if (*ready == Wait::HandedOver) {
        shared_->drain_wake();
        // Taken back after a stop: the caller draws the whole screen again.
        if (!shared_->repaint_pending()) return std::nullopt;
        const TermResult<Size> now = size();
        if (!now) return std::unexpected(now.error());
        return Event{ResizeEvent{now->width, now->height}};
      }
      if (*ready == Wait::TimedOut || *ready == Wait::Woken) return std::nullopt;
      item =
          read_raw(*ready == Wait::Ready ? options_.esc_delay * 2 : std::chrono::milliseconds{0});
      if (!item) {
        // Readable yet nothing to read, again and again: the input is at its end.
        if (*ready == Wait::Ready && ++idle_reads_ >= 3) {
          return std::unexpected(TermError{"the terminal input has ended"});
        }
        if (Clock::now() >= deadline) return std::nullopt;
        continue;
      }
    }
    idle_reads_ = 0;
    if (item->is_key && item->value == static_cast<std::uint32_t>(KEY_RESIZE)) {
      const TermResult<Size> now = size();
      if (!now) return std::unexpected(now.error());
      return Event{ResizeEvent{now->width, now->height}};
    }
    if (item->is_key && item->value == kPasteStartKey) return Event{read_paste()};
    if (std::optional<Event> event = decode_input(*item, more, name)) return event;
    if (Clock::now() >= deadline) return std::nullopt;
  }
}

// ncurses reads one byte per system call: a paste of megabytes would take
// many seconds. Right after the start marker it holds nothing more (it reads
// a key sequence byte by byte and stops at its end), so the paste is read
// from the terminal directly: in large reads while more than kPasteTail bytes
// wait, and then byte by byte, so that reading stops at the end marker and
// what was typed behind it stays for ncurses to read as keys.
PasteEvent NcursesConsole::read_paste() {
  constexpr std::chrono::milliseconds kPasteGap{200};
  constexpr int kPasteTail = 256;
  PasteCollector paste;
  char chunk[64 * 1024];
  while (!paste.ended()) {
    const TermResult<Wait> ready = wait_readable(kPasteGap, -1, false);
    if (!ready || *ready == Wait::TimedOut) break;  // closed as it is; an error shows next read
    if (*ready == Wait::Interrupted) continue;
    int waiting = 0;
    if (::ioctl(options_.input_fd, FIONREAD, &waiting) != 0) waiting = 0;
    const std::size_t wanted =
        waiting > kPasteTail
            ? std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(waiting - kPasteTail))
            : 1;
    const ssize_t n = ::read(options_.input_fd, chunk, wanted);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    const std::string_view bytes(chunk, static_cast<std::size_t>(n));
    const std::size_t taken = paste.feed(bytes);
    // More than kPasteTail bytes came in right behind the paste: hand them
    // back (ncurses returns them as plain characters, not as keys).
    for (std::size_t i = bytes.size(); i > taken; --i) {
      (void)ungetch(static_cast<unsigned char>(bytes[i - 1]));
    }
  }
  return paste.finish();
}

TermResult<bool> NcursesConsole::input_waiting() {
  QUENDRIX_TRY(usable());
  pollfd pfd{options_.input_fd, POLLIN, 0};
  const int n = ::poll(&pfd, 1, 0);
  if (n < 0 && errno != EINTR) {
    return std::unexpected(TermError{errno_text("cannot read from the terminal")});
  }
  // A hang-up shows at the next read, which reports it.
  return n > 0 && (pfd.revents & POLLIN) != 0;
}

// Read and decoded rather than flushed, so that the caller learns which keys
// went (Alt+q stays Alt+q); a bounded number, so input that keeps coming
// cannot hold the program here. What is left over is flushed.
TermResult<std::vector<KeyEvent>> NcursesConsole::discard_pending_input() {
  constexpr int kLongestDiscard = 4096;
  QUENDRIX_TRY(usable());
  std::vector<KeyEvent> dropped;
  for (int taken = 0; taken < kLongestDiscard; ++taken) {
    const std::optional<Event> event = QUENDRIX_TRY(wait_event(std::chrono::milliseconds{0}, -1));
    if (!event) break;
    const auto* key = std::get_if<KeyEvent>(&*event);
    if (key != nullptr && key->kind == KeyKind::Press) dropped.push_back(*key);
  }
  flushinp();
  return dropped;
}

}  // namespace

int terminal_color_index(Color color, int colors) {
  const int index = palette_index(color);
  if (index < 8 || colors >= 16) return index;
  return index == 8 ? 7 : index - 8;
}

TermResult<std::unique_ptr<Console>> open_ncurses_console(const NcursesOptions& options) {
  ensure_utf8_locale();
  if (!::isatty(options.output_fd)) {
    return std::unexpected(TermError{"standard output is not a terminal"});
  }
  TermResult<termios> saved = enter_raw_mode(options.input_fd);
  if (!saved) return std::unexpected(saved.error());
  // Our own streams over copies of the descriptors, so closing them leaves
  // stdin and stdout open.
  FILE* in = open_stream(options.input_fd, "r");
  FILE* out = in != nullptr ? open_stream(options.output_fd, "w") : nullptr;
  if (out == nullptr) {
    const TermError error{errno_text("cannot open the terminal")};
    if (in != nullptr) std::fclose(in);
    ::tcsetattr(options.input_fd, TCSANOW, &*saved);
    return std::unexpected(error);
  }
  auto console = std::make_unique<NcursesConsole>(options, *saved, in, out);
  if (TermResult<void> started = console->start(); !started) {
    // The console's destructor undoes whatever start() got done.
    return std::unexpected(started.error());
  }
  return std::unique_ptr<Console>(std::move(console));
}

}  // namespace quendrix::term

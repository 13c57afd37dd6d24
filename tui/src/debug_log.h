#pragma once

#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core_error.h"

namespace quendrix {

// "~/rest" becomes "<home>/rest"; home is "." when HOME is unset or not valid
// UTF-8. Any other path (a lone "~", "~user/...", "~\...") stays as written.
std::string expand_home(std::string_view path, std::optional<std::string_view> home);

// The debug-log path start-up opens: the command-line value whenever it was
// given (even empty), else the configuration's, else none.
std::optional<std::string> choose_debug_log_path(std::optional<std::string> cli,
                                                 std::optional<std::string> config);

// Opens `path` for appending when it is a regular file or does not exist yet
// (it is then created). Nothing else is opened for writing: a FIFO would
// block the open or a later write, and a terminal or other device would take
// the lines over the screen. Never blocks. The error's text says why, to be
// shown after "Debug log refused: ".
Result<int> open_debug_log_file(const std::string& path);

// An optional append-only file behind one lock. Writing never reports a
// failure; a refused open keeps the previous file in use. Only a regular file
// is ever written, so holding the lock across a write cannot stall a thread.
class DebugLog {
 public:
  DebugLog() = default;
  ~DebugLog();
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // Expands "~/" with `home`, creates the parent directories and opens the
  // file for appending; on success it replaces (and closes) the stored one.
  // An empty path opens nothing and is no error.
  Result<void> open(std::string_view path, std::optional<std::string_view> home);

  // Writes one line, as text::visible_line shows it, plus a line feed,
  // whole, under the lock. Nothing is formatted while no file is stored.
  template <class... Args>
  void write(fmt::format_string<Args...> format, Args&&... args) {
    std::lock_guard guard(lock_);
    if (fd_ < 0) return;
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), format, std::forward<Args>(args)...);
    write_line_locked(std::string_view(line.data(), line.size()));
  }

 private:
  void write_line_locked(std::string_view line);

  std::mutex lock_;
  int fd_ = -1;
};

// The process-wide debug log. Never destroyed, so threads that outlive main
// can still take its lock.
DebugLog& debug_log_file();

// Opens `path` as the process-wide debug log, expanding "~/" with HOME.
Result<void> open_debug_log(std::string_view path);

// Start-up's choice between `--debug-log` and `tui.debug_log`; opens nothing
// when neither is set.
Result<void> open_debug_log(std::optional<std::string> cli, std::optional<std::string> config);

// The one line that says why the debug log was refused.
std::string debug_log_refusal(const CoreError& error);

// One debug line (a line feed is added) to the process-wide debug log, if any.
template <class... Args>
void debug_log(fmt::format_string<Args...> format, Args&&... args) {
  debug_log_file().write(format, std::forward<Args>(args)...);
}

// Whether what is written to standard error reaches the debug log already
// (while the screen holds standard error back, each held line is copied
// there). Off until start-up says so.
void set_stderr_copied_to_debug_log(bool copied);

// A diagnostic line that belongs in the debug log as well: written to
// standard error, and to the debug log unless standard error brings it there.
void diagnostic_and_debug_line(std::string_view line);

}  // namespace quendrix

#include "diagnostics.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "text/visible_text.h"
#include "write_whole.h"

namespace quendrix {

void write_diagnostic_line(std::string_view line) {
  static std::mutex stderr_lock;
  // A peer's text inside the line may hold line breaks and terminal
  // controls: shown as text::visible_line shows them, they neither split the
  // line nor act on the terminal that shows it.
  std::string whole = text::visible_line(line);
  whole.push_back('\n');

  std::lock_guard guard(stderr_lock);
  (void)write_whole(STDERR_FILENO, whole);
}

}  // namespace quendrix

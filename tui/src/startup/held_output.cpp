#include "startup/held_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "text/visible_text.h"
#include "write_whole.h"

namespace quendrix {
namespace {

void close_all(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

CoreError errno_error(const char* what) {
  return CoreError::io(
      fmt::format("cannot hold standard error: {}: {}", what, std::strerror(errno)));
}

}  // namespace

bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev &&
         ::isatty(a) == 1 && ::isatty(b) == 1;
}

Result<std::unique_ptr<HeldOutput>> HeldOutput::hold(int fd, OnLine on_line,
                                                     std::size_t byte_limit) {
  const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (saved < 0) return std::unexpected(errno_error("dup"));
  std::array<int, 2> data{-1, -1};
  std::array<int, 2> stop{-1, -1};
  if (::pipe2(data.data(), O_CLOEXEC) != 0 || ::pipe2(stop.data(), O_CLOEXEC) != 0) {
    const CoreError error = errno_error("pipe");
    close_all({saved, data[0], data[1], stop[0], stop[1]});
    return std::unexpected(error);
  }
  // The reader drains without waiting once it is told to stop.
  ::fcntl(data[0], F_SETFL, ::fcntl(data[0], F_GETFL) | O_NONBLOCK);
  std::unique_ptr<HeldOutput> held(
      new HeldOutput(fd, saved, data[0], stop[1], stop[0], std::move(on_line), byte_limit));
  try {
    held->reader_ = std::thread([raw = held.get()] { raw->read_until_stopped(); });
  } catch (const std::system_error& e) {
    close_all({data[1]});
    held->released_.store(true);  // nothing was redirected: the destructor only closes
    return std::unexpected(CoreError::io(fmt::format("cannot hold standard error: {}", e.what())));
  }
  // From here on every write to `fd` goes into the pipe; the pipe's own
  // write end is `fd` alone, so putting the file back closes it.
  int replaced;
  do {
    replaced = ::dup2(data[1], fd);
  } while (replaced < 0 && errno == EINTR);
  const int dup_errno = errno;
  ::close(data[1]);
  if (replaced < 0) {
    errno = dup_errno;
    const CoreError error = errno_error("dup2");
    held->release();
    return std::unexpected(error);
  }
  return held;
}

HeldOutput::HeldOutput(int fd, int saved, int read_end, int stop_write, int stop_read,
                       OnLine on_line, std::size_t byte_limit)
    : fd_(fd),
      saved_(saved),
      read_end_(read_end),
      stop_write_(stop_write),
      stop_read_(stop_read),
      on_line_(std::move(on_line)),
      kept_(byte_limit),
      splitter_(byte_limit) {}

HeldOutput::~HeldOutput() {
  release();
  close_all({saved_, read_end_, stop_write_, stop_read_});
}

void HeldOutput::put_back_and_stop_reader() {
  while (::dup2(saved_, fd_) < 0 && errno == EINTR) {
  }
  (void)write_whole(stop_write_, "x");
}

void HeldOutput::release() {
  // After release_before_exit() only the reader is left to join.
  const bool first = !released_.exchange(true);
  if (first) put_back_and_stop_reader();
  if (reader_.joinable()) reader_.join();
  if (first) write_out();
}

void HeldOutput::release_before_exit() {
  if (released_.exchange(true)) return;
  put_back_and_stop_reader();
  // The reader drains what the pipe still holds and ends, unless a writer
  // that kept the pipe open goes on: then what it has kept goes out.
  for (int waited = 0; waited < 200 && !reader_done_.load(); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  write_out();
}

void HeldOutput::keep(std::string line) {
  // Nothing may escape the reader thread; a line the sink cannot take is
  // still kept.
  try {
    if (on_line_) on_line_(line);
  } catch (...) {
  }
  std::lock_guard guard(kept_lock_);
  kept_.push(std::move(line));
}

void HeldOutput::read_until_stopped() {
  try {
    std::array<char, 64 * 1024> chunk;
    const auto take = [this](std::string line) { keep(std::move(line)); };
    bool stopping = false;
    for (;;) {
      std::array<pollfd, 2> fds{pollfd{read_end_, POLLIN, 0}, pollfd{stop_read_, POLLIN, 0}};
      if (!stopping && ::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) stopping = true;
      const ssize_t n = ::read(read_end_, chunk.data(), chunk.size());
      if (n > 0) {
        splitter_.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)), take);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) break;
      // At the end of the stream, or drained after the stop.
      if (n == 0 || stopping) break;
    }
    splitter_.finish(take);
  } catch (...) {
  }
  reader_done_.store(true);
}

void HeldOutput::write_out() {
  std::lock_guard guard(kept_lock_);
  std::string text;
  if (kept_.dropped() > 0) {
    text =
        fmt::format("({} earlier lines of standard error were dropped while the screen was up)\n",
                    kept_.dropped());
  }
  // Any writer's bytes may have come through the pipe, not only our own
  // lines: none of them may act on the terminal given back.
  for (const std::string& line : kept_.lines()) {
    text.append(text::visible_line(line));
    text.push_back('\n');
  }
  (void)write_whole(fd_, text);
}

}  // namespace quendrix

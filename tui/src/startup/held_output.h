#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core_error.h"
#include "startup/bounded_lines.h"

namespace quendrix {

// Whether two descriptors are the same terminal device (both terminals).
bool same_terminal(int a, int b);

// While it lives, what any thread writes to one descriptor (standard error
// while the full screen is up) is kept in memory instead of reaching its
// file: a pipe takes the descriptor's place and a reader thread keeps the
// newest lines within a byte budget, handing each line to `on_line` as it
// comes. release() (or the destructor) puts the file back and writes the
// kept lines to it, in order, each as text::visible_line shows it, after a
// note of how many older ones were dropped.
class HeldOutput {
 public:
  using OnLine = std::function<void(std::string_view)>;

  static constexpr std::size_t kDefaultLimit = 1024 * 1024;

  static Result<std::unique_ptr<HeldOutput>> hold(int fd, OnLine on_line,
                                                  std::size_t byte_limit = kDefaultLimit);
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void release();

  // As release(), from any thread, when the process is about to end without
  // the thread that owns this (which is then busy elsewhere): the file is put
  // back and the lines kept so far are written, the reader is not joined.
  void release_before_exit();

 private:
  HeldOutput(int fd, int saved, int read_end, int stop_write, int stop_read, OnLine on_line,
             std::size_t byte_limit);
  void read_until_stopped();
  void keep(std::string line);
  void put_back_and_stop_reader();
  void write_out();

  int fd_;
  int saved_;       // the descriptor's own file while the pipe stands in
  int read_end_;    // the pipe's end the reader thread reads
  int stop_write_;  // written once by release() to stop the reader
  int stop_read_;
  OnLine on_line_;
  BoundedLines kept_;
  LineSplitter splitter_;
  std::mutex kept_lock_;  // the reader keeps lines while release_before_exit() writes them
  std::thread reader_;
  std::atomic<bool> reader_done_{false};
  std::atomic<bool> released_{false};
};

}  // namespace quendrix

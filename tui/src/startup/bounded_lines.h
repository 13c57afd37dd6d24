#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace quendrix {

// The newest lines of a stream that fit in a byte budget (each line counts
// its bytes and one for its line end), and how many older ones made room.
// The newest line is always kept, whatever its size.
class BoundedLines {
 public:
  explicit BoundedLines(std::size_t byte_limit) : byte_limit_(byte_limit) {}

  void push(std::string line);

  const std::deque<std::string>& lines() const { return lines_; }
  std::size_t dropped() const { return dropped_; }

 private:
  std::size_t byte_limit_;
  std::size_t bytes_ = 0;
  std::size_t dropped_ = 0;
  std::deque<std::string> lines_;
};

// Cuts a byte stream into lines at each line feed (which is not part of the
// line). A line that grows to `longest` bytes without a line feed is cut
// there, so nothing waits for a line end without bound.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t longest) : longest_(longest) {}

  template <class OnLine>
  void feed(std::string_view bytes, OnLine&& on_line) {
    while (!bytes.empty()) {
      const std::size_t room = longest_ - partial_.size();
      const std::size_t end = bytes.substr(0, room).find('\n');
      if (end != std::string_view::npos) {
        partial_.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
      } else {
        const std::size_t taken = std::min(room, bytes.size());
        partial_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (partial_.size() < longest_) return;
      }
      on_line(std::exchange(partial_, std::string()));
    }
  }

  // The last line when the stream ended without a line feed.
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (!partial_.empty()) on_line(std::exchange(partial_, std::string()));
  }

 private:
  std::size_t longest_;
  std::string partial_;
};

}  // namespace quendrix

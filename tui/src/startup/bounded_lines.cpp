/*
 * Trims the oldest lines once their bytes pass the budget.
 */
#include "startup/bounded_lines.h"

#include <utility>

namespace quendrix {

void BoundedLines::push(std::string line) {
  bytes_ += line.size() + 1;
  lines_.push_back(std::move(line));
  // The size check keeps a lone oversize line.
  while (bytes_ > byte_limit_ && lines_.size() > 1) {
    bytes_ -= lines_.front().size() + 1;
    lines_.pop_front();
    ++dropped_;
  }
}

}  // namespace quendrix

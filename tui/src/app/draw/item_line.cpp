#include "app/draw/item_line.h"

#include <algorithm>
#include <utility>

namespace quendrix {
namespace {

constexpr std::string_view kMoreMark = " …";
constexpr std::size_t kMoreMarkWidth = 2;

bool blank(const term::Span& span) {
  return span.content.find_first_not_of(' ') == std::string::npos;
}

// No character takes more columns than it has bytes: a line no longer in
// bytes than the width fits, and is not measured.
bool fits_by_bytes(const std::vector<term::Span>& spans, std::uint32_t width) {
  std::size_t bytes = 0;
  for (const term::Span& span : spans) bytes += span.content.size();
  return bytes <= width;
}

}  // namespace

term::Line fit_items(ItemLine items, std::uint32_t width, term::Style mark) {
  std::vector<term::Span>& spans = items.line.spans;
  if (fits_by_bytes(spans, width)) return std::move(items.line);
  const std::size_t head_end = items.starts.empty() ? spans.size() : items.starts.front();
  std::size_t kept_end = head_end;
  std::size_t running = 0;
  std::size_t inked = 0;  // the width up to the end of the last span that is not blank
  std::size_t next_item = 0;
  for (std::size_t i = 0; i <= spans.size(); ++i) {
    const bool at_edge =
        i == spans.size() || (next_item < items.starts.size() && items.starts[next_item] == i);
    if (at_edge && i >= head_end) {
      if (i == spans.size() && inked <= width) return std::move(items.line);
      if (inked + kMoreMarkWidth > width) break;
      kept_end = i;
    }
    while (next_item < items.starts.size() && items.starts[next_item] <= i) ++next_item;
    if (i == spans.size()) break;
    running += spans[i].width();
    if (!blank(spans[i])) inked = running;
  }
  spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(kept_end), spans.end());
  while (!spans.empty() && blank(spans.back())) spans.pop_back();
  spans.emplace_back(std::string(kMoreMark), mark);
  return std::move(items.line);
}

}  // namespace quendrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "term/style.h"
#include "term/text.h"

namespace quendrix {

// A line of items after a head: an item is a label with its figure, a hotkey
// with its quantity, a badge, and is drawn whole or not at all.
struct ItemLine {
  term::Line line;                  // the head's spans, then each item's
  std::vector<std::size_t> starts;  // the index of each item's first span

  // The spans added from here on make the next item.
  void start_item() { starts.push_back(line.spans.size()); }
};

// The line for `width` columns, cut at an item's edge and never inside one:
// from the first item that does not fit whole on, the items are dropped and
// a " …" in `mark` tells that more is hidden. Blanks after the last item may
// be cut; the head is cut at the edge like any text.
term::Line fit_items(ItemLine items, std::uint32_t width, term::Style mark);

}  // namespace quendrix

#pragma once

// Reading drawn screens in tests: rows as text and as runs of one style.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "term/buffer.h"
#include "term/frame.h"

namespace quendrix::testing::draw_probe {

// "fg", "fg on bg", plus " bold"; "plain" for an unstyled cell.
inline std::string describe(const term::Cell& cell) {
  std::string out = cell.fg == term::Color::Reset && cell.bg == term::Color::Reset
                        ? "plain"
                        : term::color_name(cell.fg);
  if (cell.bg != term::Color::Reset) out += std::string(" on ") + term::color_name(cell.bg);
  if (cell.bold) out += " bold";
  return out;
}

using Run = std::pair<std::string, std::string>;  // text, style
using Runs = std::vector<Run>;

// The cells of row y from x_from to x_to as runs of equal style; unstyled
// blanks at the end are dropped.
inline Runs runs(const term::Buffer& buffer, std::uint32_t y, std::uint32_t x_from = 0,
                 std::uint32_t x_to = UINT32_MAX) {
  Runs out;
  const std::uint32_t end = std::min<std::uint32_t>(x_to, buffer.area().right());
  for (std::uint32_t x = x_from; x < end; ++x) {
    const term::Cell& cell = buffer.at(x, y);
    const std::string style = describe(cell);
    if (out.empty() || out.back().second != style) out.emplace_back("", style);
    out.back().first += cell.symbol;
  }
  while (!out.empty() && out.back().second == "plain" &&
         out.back().first.find_first_not_of(' ') == std::string::npos) {
    out.pop_back();
  }
  return out;
}

// Row y as text without its trailing blanks.
inline std::string row(const term::Buffer& buffer, std::uint32_t y) {
  std::string text = buffer.row_text(y);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The style of the cells where `text` first appears in row y; "missing" when
// it does not, "mixed" when its cells differ.
inline std::string style_in_row(const term::Buffer& buffer, std::uint32_t y, std::string_view text,
                                std::uint32_t from = 0) {
  term::Buffer line(term::Rect{0, 0, buffer.area().width, 1});
  for (std::uint32_t x = 0; x < buffer.area().width; ++x) line.at(x, 0) = buffer.at(x, y);
  for (std::uint32_t x = from; x < line.area().width; ++x) {
    if (line.at(x, 0).width == 0) continue;
    std::string joined;
    std::uint32_t c = x;
    for (; c < line.area().width && joined.size() < text.size(); ++c)
      joined += line.at(c, 0).symbol;
    if (!joined.starts_with(text)) continue;
    const std::string first = describe(line.at(x, 0));
    for (std::uint32_t i = x; i < c; ++i) {
      if (line.at(i, 0).width != 0 && describe(line.at(i, 0)) != first) return "mixed";
    }
    return first;
  }
  return "missing";
}

inline term::Buffer draw(App& app, std::uint16_t width, std::uint16_t height) {
  term::Buffer buffer(term::Rect{0, 0, width, height});
  term::Frame frame(buffer);
  app.draw(frame);
  return buffer;
}

}  // namespace quendrix::testing::draw_probe

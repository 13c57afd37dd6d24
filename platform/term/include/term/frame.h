#pragma once

#include "term/buffer.h"
#include "term/rect.h"
#include "term/table.h"

namespace quendrix::term {

// What one draw pass paints into: the whole screen's buffer.
class Frame {
 public:
  explicit Frame(Buffer& buffer) : buffer_(buffer) {}

  Rect area() const { return buffer_.area(); }
  Buffer& buffer() { return buffer_; }

  // Any widget with `render(Rect, Buffer&) const`: Block, Paragraph, Clear.
  template <class Widget>
  void render_widget(const Widget& widget, Rect area) {
    widget.render(area, buffer_);
  }
  void render_stateful_widget(const Table& table, Rect area, TableState& state) {
    table.render(area, buffer_, state);
  }

 private:
  Buffer& buffer_;
};

}  // namespace quendrix::term

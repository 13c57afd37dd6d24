/*
 * Measures spans and lines in screen columns through display_width, a line being the sum of its
 * spans, and joins a line's span text without its styles.
 */
#include "term/text.h"

#include "term/symbols.h"

namespace quendrix::term {

std::size_t Span::width() const { return display_width(content); }

std::size_t Line::width() const {
  std::size_t total = 0;
  for (const Span& span : spans) total += span.width();
  return total;
}

std::string Line::plain() const {
  std::string out;
  for (const Span& span : spans) out += span.content;
  return out;
}

}  // namespace quendrix::term

#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "term/style.h"

namespace quendrix::term {

// A run of text drawn in one style.
struct Span {
  std::string content;
  Style style;

  Span() = default;
  Span(std::string text, Style s = {}) : content(std::move(text)), style(s) {}
  Span(const char* text, Style s = {}) : content(text), style(s) {}

  std::size_t width() const;
  friend bool operator==(const Span&, const Span&) = default;
};

// One line of spans, left to right. The line's style lies under every span's.
struct Line {
  std::vector<Span> spans;
  Style style;

  Line() = default;
  Line(std::vector<Span> s, Style line_style = {}) : spans(std::move(s)), style(line_style) {}
  Line(std::initializer_list<Span> s) : spans(s) {}
  Line(Span span) { spans.push_back(std::move(span)); }
  Line(std::string text, Style s = {}) { spans.emplace_back(std::move(text), s); }
  Line(const char* text, Style s = {}) { spans.emplace_back(text, s); }

  std::size_t width() const;
  // The spans' texts joined, for tests and logs.
  std::string plain() const;
  friend bool operator==(const Line&, const Line&) = default;
};

}  // namespace quendrix::term

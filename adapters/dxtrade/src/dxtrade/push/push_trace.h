#pragma once

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace quendrix::dxtrade {

// Where the push channel's "[ws]" debug lines go. The process's own trace
// follows QUENDRIX_DEBUG (read once, at first use); tests capture lines.
class PushTrace {
 public:
  static const PushTrace& standard();
  // On, whatever the environment says; lines are appended to `lines`.
  static PushTrace capture(std::vector<std::string>& lines) { return PushTrace(true, &lines); }
  static PushTrace silent() { return PushTrace(false, nullptr); }

  bool on() const { return enabled_; }

  template <class... Args>
  void line(fmt::format_string<Args...> format, Args&&... args) const {
    if (enabled_) emit(fmt::format(format, std::forward<Args>(args)...));
  }

 private:
  PushTrace(bool enabled, std::vector<std::string>* sink) : enabled_(enabled), sink_(sink) {}
  void emit(std::string line) const;

  bool enabled_;
  std::vector<std::string>* sink_;
};

}  // namespace quendrix::dxtrade

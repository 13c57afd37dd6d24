#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tws/stream.h"

namespace quendrix::ibkr::testing {

// A client stream that already holds `messages` and, when given, its end;
// the mailbox stays reachable for pushing more while the test runs.
template <class T>
struct FilledStream {
  std::shared_ptr<tws::detail::Mailbox<T>> mailbox = std::make_shared<tws::detail::Mailbox<T>>();
  tws::Stream<T> stream{mailbox, nullptr};

  explicit FilledStream(std::vector<T> messages, std::optional<tws::StreamEnd> end = {}) {
    for (auto& message : messages) mailbox->push(std::move(message));
    if (end) mailbox->end(std::move(*end));
  }
};

inline tws::StreamEnd closed_end(const char* text = "connection closed by TWS") {
  return tws::StreamEnd{tws::StreamEnd::Reason::Closed, text};
}

}  // namespace quendrix::ibkr::testing

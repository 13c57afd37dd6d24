#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "tws/stream.h"
#include "tws/tws_error.h"

namespace quendrix::ibkr {

// How a read of TWS data ended.
enum class ReadOutcome {
  Complete,       // TWS marked the end of the answer
  Refused,        // the request could not be made
  EndedEarly,     // an error, an unreadable message or the bound cut it short
  SessionClosed,  // the TWS session is over
};

inline ReadOutcome outcome_of_refusal(const tws::TwsError& error) {
  return error.kind == tws::TwsErrorKind::Closed ? ReadOutcome::SessionClosed
                                                 : ReadOutcome::Refused;
}

inline ReadOutcome outcome_of_end(const tws::StreamEnd& end) {
  switch (end.reason) {
    case tws::StreamEnd::Reason::Finished:
      return ReadOutcome::Complete;
    case tws::StreamEnd::Reason::Closed:
      return ReadOutcome::SessionClosed;
    case tws::StreamEnd::Reason::Failed:
    case tws::StreamEnd::Reason::TimedOut:
      break;
  }
  return ReadOutcome::EndedEarly;
}

// How a read ended, and in words what ended it when it did not complete.
struct ReadEnd {
  ReadOutcome outcome = ReadOutcome::Complete;
  std::string why;
};

inline ReadEnd end_of_refusal(const tws::TwsError& error) {
  return ReadEnd{outcome_of_refusal(error), error.text()};
}

inline ReadEnd end_of_stream(const tws::StreamEnd& end) {
  const ReadOutcome outcome = outcome_of_end(end);
  // The stream's own word for a deadline says nothing of what was read.
  return ReadEnd{outcome,
                 end.is_timeout() ? std::string("TWS did not end the answer in time") : end.text};
}

// Writes "[ibkr] reading {what} ended early: {why}" for a read that TWS
// broke off with an error or an unreadable message.
void report_failed_read(std::string_view what, const tws::StreamEnd& end);

// Reads a stream to its end or to the deadline, handing each message to
// `take`, and ends early, looking every `slice`, once `stop()` is true;
// returns how the read ended. A read broken off by TWS is reported under
// `what`, unless it is empty.
template <class T, class Take, class Stop>
ReadEnd read_until_end_or_stop(tws::Stream<T>& stream,
                               std::chrono::steady_clock::time_point deadline,
                               std::chrono::steady_clock::duration slice, Stop&& stop,
                               std::string_view what, Take&& take) {
  for (;;) {
    if (stop()) return ReadEnd{ReadOutcome::EndedEarly, "the read was given up"};
    const auto now = std::chrono::steady_clock::now();
    // Rows already queued are no reason to read past the deadline.
    if (now >= deadline)
      return end_of_stream(tws::StreamEnd{tws::StreamEnd::Reason::TimedOut, "timed out"});
    auto next = stream.next_until(deadline - now <= slice ? deadline : now + slice);
    if (!next) {
      if (next.error().is_timeout() && std::chrono::steady_clock::now() < deadline) continue;
      if (!what.empty()) report_failed_read(what, next.error());
      return end_of_stream(next.error());
    }
    take(std::move(*next));
  }
}

// As read_until_end_or_stop, never stopped before the deadline.
template <class T, class Take>
ReadEnd read_until_end(tws::Stream<T>& stream, std::chrono::steady_clock::time_point deadline,
                       std::string_view what, Take&& take) {
  return read_until_end_or_stop(
      stream, deadline, std::chrono::steady_clock::duration::max(), [] { return false; }, what,
      std::forward<Take>(take));
}

template <class T, class Take>
ReadEnd read_until_end(tws::Stream<T>& stream, std::chrono::milliseconds bound,
                       std::string_view what, Take&& take) {
  return read_until_end(stream, std::chrono::steady_clock::now() + bound, what,
                        std::forward<Take>(take));
}

// The earlier of `deadline` and the end of one read's bound from now.
inline std::chrono::steady_clock::time_point read_deadline(
    std::chrono::milliseconds bound, std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return deadline;
  return now + std::min<std::chrono::steady_clock::duration>(bound, deadline - now);
}

}  // namespace quendrix::ibkr

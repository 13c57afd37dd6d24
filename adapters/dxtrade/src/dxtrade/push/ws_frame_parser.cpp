#include "dxtrade/push/ws_frame_parser.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "dxtrade/push/utf16_units.h"
#include "dxtrade/push/ws_envelope_json.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

// Held text never grows past what the longest tracked message can take in
// UTF-8 (three bytes per code unit) plus its prefix.
constexpr std::size_t kMaxPendingBytes = 3 * kMaxTrackedMessageUnits + 16;
constexpr std::size_t kMaxPrefixDigits = 9;

std::optional<std::size_t> length_prefix(std::string_view part) {
  if (!is_all_digits(part) || part.size() > kMaxPrefixDigits) return std::nullopt;
  std::size_t value = 0;
  for (char c : part) value = value * 10 + static_cast<std::size_t>(c - '0');
  if (value > kMaxTrackedMessageUnits) return std::nullopt;
  return value;
}

// A tracked message ends at the end of the text, at a separator, or right
// before the next length prefix (a few digits and a separator). Only a few
// bytes are looked at, however long the text after `end`.
bool ends_message(std::string_view text, std::size_t end) {
  if (end == text.size() || text[end] == '|') return true;
  const std::size_t limit = std::min(text.size(), end + kMaxPrefixDigits + 1);
  for (std::size_t pos = end; pos < limit; ++pos) {
    if (text[pos] == '|') return pos > end;
    if (text[pos] < '0' || text[pos] > '9') return false;
  }
  return false;
}

// Where scanning goes on after a message that ended at `end`.
std::size_t after_message(std::string_view text, std::size_t end) {
  return end < text.size() && text[end] == '|' ? end + 1 : end;
}

bool gives_something(std::string_view part) {
  return !part.empty() && !is_all_digits(part) &&
         (is_tracking_id(part) || ws_envelope_from_text(part).has_value());
}

// Where the last part of `text` that would give a tracking id or an envelope
// starts; parts are tried from the end, so only the tail is read.
std::optional<std::size_t> last_giving_part(std::string_view text, std::size_t from) {
  std::size_t end = text.size();
  while (true) {
    const std::size_t bar = end == from ? std::string_view::npos : text.rfind('|', end - 1);
    const std::size_t start = bar == std::string_view::npos || bar < from ? from : bar + 1;
    if (gives_something(text.substr(start, end - start))) return start;
    if (start == from) return std::nullopt;
    end = start - 1;
  }
}

// True when none of the parts of `text` from `from` on would give anything.
bool gives_nothing(std::string_view text, std::size_t from = 0) {
  return !last_giving_part(text, from).has_value();
}

// A tracked message: whole as one envelope when it reads so (a '|' inside a
// string stays in it), else part by part.
void add_message(std::string_view message, PushFrameBuilder& out) {
  if (message.find('|') == std::string_view::npos) {
    out.add_part(message);
    return;
  }
  if (auto envelope = ws_envelope_from_text(message)) {
    out.add_envelope(std::move(*envelope));
    return;
  }
  std::size_t pos = 0;
  while (true) {
    const std::size_t bar = message.find('|', pos);
    out.add_part(message.substr(pos, bar == std::string_view::npos ? bar : bar - pos));
    if (bar == std::string_view::npos) return;
    pos = bar + 1;
  }
}

// One pass over a text, each byte looked at a bounded number of times. With
// a place to hold it, a message that runs past the end is held instead of
// being read part by part.
class FrameScan {
 public:
  FrameScan(std::string_view text, PushFrameBuilder& out, PendingMessage* pending)
      : text_(text), out_(out), pending_(pending), ruler_(text) {}

  void run(std::size_t pos) {
    while (true) {
      const std::size_t bar = text_.find('|', pos);
      if (bar == std::string_view::npos) {
        out_.add_part(text_.substr(pos));
        return;
      }
      const std::string_view part = text_.substr(pos, bar - pos);
      if (const auto units = length_prefix(part)) {
        const Measured measured = ruler_.advance(bar + 1, *units);
        if (measured.reach == Reach::Complete && ends_message(text_, measured.end)) {
          add_message(text_.substr(bar + 1, measured.end - bar - 1), out_);
          pos = after_message(text_, measured.end);
          continue;
        }
        if (measured.reach == Reach::Short && may_hold(pos, bar)) {
          pending_->hold(text_.substr(pos), bar - pos, *units);
          return;
        }
      }
      out_.add_part(part);
      pos = bar + 1;
    }
  }

 private:
  // The rest from `pos` may be held when it fits and nothing after the
  // prefix gives anything by itself.
  bool may_hold(std::size_t pos, std::size_t bar) {
    if (pending_ == nullptr || text_.size() - pos > kMaxPendingBytes) return false;
    if (!last_giving_) last_giving_ = last_giving_part(text_, bar + 1);
    return !*last_giving_ || **last_giving_ <= bar;
  }

  std::string_view text_;
  PushFrameBuilder& out_;
  PendingMessage* pending_;
  Utf16Ruler ruler_;
  // Found once: starts only grow, so one answer serves every later prefix.
  std::optional<std::optional<std::size_t>> last_giving_;
};

}  // namespace

void PendingMessage::hold(std::string_view held, std::size_t prefix_bar, std::size_t units) {
  text.assign(held);
  bar = prefix_bar;
  tally = Utf16Tally(prefix_bar + 1, units);
}

void PendingMessage::clear() {
  text.clear();
  text.shrink_to_fit();
}

PushFrame parse_ws_frame(std::string_view frame, const PushTrace& trace) {
  PushFrameBuilder out(trace);
  FrameScan(frame, out, nullptr).run(0);
  return out.take();
}

PushFrame PushFrameReader::parse(std::string_view frame, const PushTrace& trace) {
  PushFrameBuilder out(trace);
  if (pending_.empty() || !resume(frame, out, trace)) FrameScan(frame, out, &pending_).run(0);
  return out.take();
}

// The held text starts with its length prefix. Either the frame completes it
// into one envelope, or (still short) the frame gives nothing by itself and
// is held too; else the held text is dropped. Only the new bytes are
// measured, and the held text is appended to, never copied whole.
bool PushFrameReader::resume(std::string_view frame, PushFrameBuilder& out,
                             const PushTrace& trace) {
  const std::size_t held_size = pending_.text.size();
  std::string& joined = pending_.text;
  joined.append(frame);
  const Measured measured = pending_.tally.measure(joined);
  if (measured.reach == Reach::Complete && ends_message(joined, measured.end)) {
    const std::size_t bar = pending_.bar;
    const std::string_view message =
        std::string_view(joined).substr(bar + 1, measured.end - bar - 1);
    if (auto envelope = ws_envelope_from_text(message)) {
      out.add_envelope(std::move(*envelope));
      const std::size_t rest_in_frame = joined.size() - after_message(joined, measured.end);
      pending_.clear();
      FrameScan(frame, out, &pending_).run(frame.size() - rest_in_frame);
      return true;
    }
  } else if (measured.reach == Reach::Short && joined.size() <= kMaxPendingBytes &&
             gives_nothing(frame)) {
    return true;
  }
  if (trace.on()) {
    const std::string_view held = std::string_view(joined).substr(0, held_size);
    trace.line("[ws] Dropped unfinished message ({} chars): {}", text::utf8_char_count(held),
               text::utf8_first_chars(held, 200));
  }
  pending_.clear();
  return false;
}

}  // namespace quendrix::dxtrade

#include "push/ws_frame_parser.h"

#include <optional>
#include <utility>

#include "push/ws_envelope_json.h"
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

enum class Reach { Complete, Short, Splits };

struct Measured {
  Reach reach;
  std::size_t end;
};

// Walks `units` UTF-16 code units of UTF-8 text from `start`: a four-byte
// sequence is two units, every other sequence (or stray byte) one.
Measured advance_utf16_units(std::string_view text, std::size_t start, std::size_t units) {
  std::size_t pos = start;
  std::size_t count = 0;
  while (count < units) {
    if (pos >= text.size()) return {Reach::Short, pos};
    const std::size_t length = text::utf8_sequence_length(text, pos);
    const std::size_t step = length == 0 ? 1 : length;
    const std::size_t width = step == 4 ? 2 : 1;
    if (count + width > units) return {Reach::Splits, pos};
    count += width;
    pos += step;
  }
  return {Reach::Complete, pos};
}

// A tracked message ends at the end of the text, at a separator, or right
// before the next length prefix.
bool ends_message(std::string_view text, std::size_t end) {
  if (end == text.size() || text[end] == '|') return true;
  const std::size_t bar = text.find('|', end);
  return bar != std::string_view::npos && is_all_digits(text.substr(end, bar - end));
}

// Where scanning goes on after a message that ended at `end`.
std::size_t after_message(std::string_view text, std::size_t end) {
  return end < text.size() && text[end] == '|' ? end + 1 : end;
}

// Calls `visit` with each '|'-separated part, in order, while it returns true.
template <class Visit>
bool for_each_part(std::string_view text, Visit visit) {
  std::size_t pos = 0;
  while (true) {
    const std::size_t bar = text.find('|', pos);
    if (!visit(text.substr(pos, bar == std::string_view::npos ? bar : bar - pos))) return false;
    if (bar == std::string_view::npos) return true;
    pos = bar + 1;
  }
}

// True when none of the text's parts would give a tracking id or an envelope.
bool gives_nothing(std::string_view text) {
  return for_each_part(text, [](std::string_view part) {
    return part.empty() || is_all_digits(part) ||
           (!is_tracking_id(part) && !ws_envelope_from_text(part));
  });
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
  for_each_part(message, [&](std::string_view part) {
    out.add_part(part);
    return true;
  });
}

// Scans text from `pos`. With `pending` set, a message that runs past the end
// is held there instead of being read part by part.
void scan(std::string_view text, std::size_t pos, PushFrameBuilder& out, std::string* pending) {
  while (true) {
    const std::size_t bar = text.find('|', pos);
    if (bar == std::string_view::npos) {
      out.add_part(text.substr(pos));
      return;
    }
    const std::string_view part = text.substr(pos, bar - pos);
    if (const auto units = length_prefix(part)) {
      const Measured measured = advance_utf16_units(text, bar + 1, *units);
      if (measured.reach == Reach::Complete && ends_message(text, measured.end)) {
        add_message(text.substr(bar + 1, measured.end - bar - 1), out);
        pos = after_message(text, measured.end);
        continue;
      }
      if (measured.reach == Reach::Short && pending != nullptr &&
          text.size() - pos <= kMaxPendingBytes && gives_nothing(text.substr(bar + 1))) {
        pending->assign(text.substr(pos));
        return;
      }
    }
    out.add_part(part);
    pos = bar + 1;
  }
}

}  // namespace

PushFrame parse_ws_frame(std::string_view frame, const PushTrace& trace) {
  PushFrameBuilder out(trace);
  scan(frame, 0, out, nullptr);
  return out.take();
}

PushFrame PushFrameReader::parse(std::string_view frame, const PushTrace& trace) {
  PushFrameBuilder out(trace);
  if (!pending_.empty() && resume(frame, out, trace)) return out.take();
  scan(frame, 0, out, &pending_);
  return out.take();
}

// The held text starts with its length prefix. Either the frame completes it
// into one envelope, or (still short) the frame gives nothing by itself and
// is held too; else the held text is dropped.
bool PushFrameReader::resume(std::string_view frame, PushFrameBuilder& out,
                             const PushTrace& trace) {
  std::string joined = std::move(pending_);
  pending_.clear();
  joined.append(frame);
  const std::size_t bar = joined.find('|');
  const auto units = length_prefix(std::string_view(joined).substr(0, bar));
  const Measured measured = advance_utf16_units(joined, bar + 1, units.value_or(0));
  if (measured.reach == Reach::Complete && ends_message(joined, measured.end)) {
    const std::string_view message = std::string_view(joined).substr(bar + 1, measured.end - bar - 1);
    if (auto envelope = ws_envelope_from_text(message)) {
      out.add_envelope(std::move(*envelope));
      const std::size_t rest_in_frame = joined.size() - after_message(joined, measured.end);
      scan(frame, frame.size() - rest_in_frame, out, &pending_);
      return true;
    }
  } else if (measured.reach == Reach::Short && joined.size() <= kMaxPendingBytes &&
             gives_nothing(frame)) {
    pending_ = std::move(joined);
    return true;
  }
  if (trace.on()) {
    const std::string_view held = std::string_view(joined).substr(0, joined.size() - frame.size());
    trace.line("[ws] Dropped unfinished message ({} chars): {}", text::utf8_char_count(held),
               text::utf8_first_chars(held, 200));
  }
  return false;
}

}  // namespace quendrix::dxtrade

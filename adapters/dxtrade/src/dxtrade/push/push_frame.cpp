/*
 * Sorts the parts of one push frame. Empty and all-digit parts are skipped, and the first part
 * that has the tracking-id shape becomes the tracking id. Every other part is read as an envelope
 * and dispatched into a typed message appended to the frame. A part that does not read is dropped,
 * and it is traced only when tracing is on.
 */
#include "dxtrade/push/push_frame.h"

#include <algorithm>
#include <utility>

#include "dxtrade/json_to_text.h"
#include "dxtrade/push/dispatch_envelope.h"
#include "dxtrade/push/ws_envelope_json.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

constexpr std::size_t kTrackingIdLength = 36;

bool is_tracking_id_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

}  // namespace

bool is_all_digits(std::string_view part) {
  return !part.empty() &&
         std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_tracking_id(std::string_view part) {
  return part.size() == kTrackingIdLength &&
         std::all_of(part.begin(), part.end(), is_tracking_id_char);
}

void PushFrameBuilder::add_part(std::string_view part) {
  if (part.empty() || is_all_digits(part)) return;
  // Once a tracking id is set, a later part of the same shape is tried as an envelope instead.
  if (!frame_.tracking_id && is_tracking_id(part)) {
    frame_.tracking_id = std::string(part);
    return;
  }
  auto envelope = ws_envelope_from_text(part);
  if (envelope) {
    add_envelope(std::move(*envelope));
    return;
  }
  if (!trace_.on()) return;
  // A part that opens with '{' was meant as JSON, so its parse error is shown. Any other part is
  // measured in UTF-8 characters and shown cut short.
  if (part.front() == '{') {
    trace_.line("[ws] Failed to parse envelope: {} | raw: {}", envelope.error().text(),
                text::utf8_first_chars(part, 300));
  } else {
    trace_.line("[ws] Non-JSON frame part ({} chars): {}", text::utf8_char_count(part),
                text::utf8_first_chars(part, 200));
  }
}

void PushFrameBuilder::add_envelope(WsEnvelope envelope) {
  if (trace_.on()) {
    trace_.line("[ws] Got message type={} accountId={}", envelope.type,
                compact_json(envelope.accountId));
  }
  frame_.messages.push_back(dispatch_envelope(std::move(envelope), trace_));
}

}  // namespace quendrix::dxtrade

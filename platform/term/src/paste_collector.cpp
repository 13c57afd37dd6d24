#include "term/paste_collector.h"

#include "term/key_decoder.h"
#include "text/utf8.h"

namespace quendrix::term {
namespace {

constexpr std::string_view kEndMarker = "\x1b[201~";

}  // namespace

std::size_t PasteCollector::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && !ended_; ++i) {
    const char byte = bytes[i];
    if (byte == kEndMarker[marker_matched_]) {
      if (++marker_matched_ == kEndMarker.size()) {
        ended_ = true;
        return i + 1;
      }
      continue;
    }
    // What looked like the start of the marker was text after all; the
    // marker begins with its only ESC, so no shorter match can remain.
    for (std::size_t k = 0; k < marker_matched_; ++k) add_text(kEndMarker[k]);
    marker_matched_ = 0;
    if (byte == kEndMarker[0]) {
      marker_matched_ = 1;
    } else {
      add_text(byte);
    }
  }
  return bytes.size();
}

void PasteCollector::add_text(char byte) {
  const bool cr = byte == '\r';
  if (byte == '\n' && after_cr_) {
    after_cr_ = false;
    return;  // CR LF is one line break
  }
  after_cr_ = cr;
  if (text_.size() >= kMaxPasteBytes) return;
  text_.push_back(cr ? '\n' : byte);
}

PasteEvent PasteCollector::finish() const {
  if (text::is_valid_utf8(text_)) return PasteEvent{text_};
  return PasteEvent{text::to_utf8_lossy(text_)};
}

}  // namespace quendrix::term

/*
 * Factories for PushStep, each setting the kind and the fields that kind reads and leaving every
 * other field at its default; after() then sets the wait before a step and returns the step itself
 * for chaining.
 */
#include "fake_dxtrade/push_step.h"

#include <utility>

namespace quendrix::testing {
namespace {

// Every factory starts here, so the fields a kind does not use keep the struct's defaults.
PushStep make(PushStep::Kind kind, std::string data = {}) {
  PushStep step;
  step.kind = kind;
  step.data = std::move(data);
  return step;
}

}  // namespace

PushStep PushStep::text(std::string frame) { return make(Kind::Text, std::move(frame)); }
PushStep PushStep::binary(std::string bytes) { return make(Kind::Binary, std::move(bytes)); }
PushStep PushStep::ping(std::string payload) { return make(Kind::Ping, std::move(payload)); }

PushStep PushStep::silence(std::chrono::milliseconds length) {
  PushStep step = make(Kind::Silence);
  step.pause = length;
  return step;
}

// Without a code, close_code stays empty and the frame carries no status.
PushStep PushStep::close() { return make(Kind::Close); }

PushStep PushStep::close(std::uint16_t code, std::string reason) {
  PushStep step = make(Kind::Close, std::move(reason));
  step.close_code = code;
  return step;
}

PushStep PushStep::drop() { return make(Kind::Drop); }
PushStep PushStep::reset() { return make(Kind::Reset); }
PushStep PushStep::invalid_utf8() { return make(Kind::InvalidUtf8, "ab\xC3\x28"); }

PushStep PushStep::cut_message(std::string frame, std::size_t cut_after) {
  PushStep step = make(Kind::CutMessage, std::move(frame));
  step.cut_after = cut_after;
  return step;
}

PushStep PushStep::trickle(std::string frame, std::size_t pieces, std::chrono::milliseconds every) {
  PushStep step = make(Kind::Trickle, std::move(frame));
  // Zero pieces is taken as one, so the frame is still sent, whole.
  step.pieces = pieces == 0 ? 1 : pieces;
  step.every = every;
  return step;
}

PushStep PushStep::raw(std::string bytes) { return make(Kind::Raw, std::move(bytes)); }

PushStep PushStep::flood(std::string head, std::string unit, std::size_t units,
                         std::chrono::milliseconds lasting) {
  // The head goes into data and is written once before the repeated unit.
  PushStep step = make(Kind::Flood, std::move(head));
  step.unit = std::move(unit);
  step.units = units;
  step.lasting = lasting;
  return step;
}

PushStep& PushStep::after(std::chrono::milliseconds wait) {
  // On a Silence step this changes its length, since pause serves as both.
  pause = wait;
  return *this;
}

}  // namespace quendrix::testing

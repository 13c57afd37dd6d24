#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "dxtrade/json_to_text.h"
#include "dxtrade/push/ws_message.h"
#include "json/json_parse.h"

namespace quendrix::dxtrade::testing {

inline JsonValue json(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : JsonValue{};
}

// The body is kept as the text given, which must outlive the envelope.
inline WsEnvelope envelope(std::string type, std::string_view account_json,
                           std::string_view body_json) {
  return WsEnvelope{std::move(type), json(account_json), body_json};
}

inline WsMessage unhandled(std::string type, std::string_view body_json) {
  return WsMessage::Unhandled{std::move(type), json(body_json)};
}

}  // namespace quendrix::dxtrade::testing

namespace quendrix::dxtrade {
// Readable failure output: the variant's index, and an unhandled message whole.
inline void PrintTo(const WsMessage& message, std::ostream* os) {
  *os << "WsMessage#" << message.payload.index();
  if (const auto* u = std::get_if<WsMessage::Unhandled>(&message.payload)) {
    *os << "{" << u->type << ", " << compact_json(u->body) << "}";
  }
}
}  // namespace quendrix::dxtrade

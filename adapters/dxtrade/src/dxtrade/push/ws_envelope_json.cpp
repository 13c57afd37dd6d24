#include "dxtrade/push/ws_envelope_json.h"

#include <cstddef>
#include <string>

#include "json/field_rules.h"
#include "json/read_error.h"
#include "json/record_reader.h"

namespace quendrix {

namespace {

// Where the body's JSON text stands in the envelope's text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool present = false;
};

// The envelope as read from text: the body is checked to be one sound JSON
// value and kept as its place in the text, so no tree of it is ever built.
struct EnvelopeParts {
  std::string type;
  JsonValue accountId;
  TextSpan body;
};

// A text that must be present: only a JSON string reads.
struct RequiredTextRule {
  using Value = std::string;
  bool operator()(JsonValue& value, Value& out, std::string& error) const {
    if (!value.is_string()) {
      error = invalid_type(describe_json_value(value), "a string");
      return false;
    }
    out = std::move(value.get_ref<JsonValue::string_t&>());
    return true;
  }
  bool operator()(JsonTextReader& reader, Value& out) const {
    if (reader.peek() != JsonTextReader::Token::String)
      return fail_invalid_type(reader, "a string");
    return reader.read_string(out);
  }
};

// Any JSON value, skipped over and noted by its place.
struct TextSpanRule {
  using Value = TextSpan;
  bool operator()(JsonValue&, Value&, std::string& error) const {
    error = "a body's place is only known in a text";
    return false;
  }
  bool operator()(JsonTextReader& reader, Value& out) const {
    reader.peek();  // past white space
    out.begin = reader.offset();
    if (!reader.skip_value()) return false;
    out.end = reader.offset();
    out.present = true;
    return true;
  }
};

inline constexpr RequiredTextRule required_text{};
inline constexpr TextSpanRule text_span{};

}  // namespace

template <>
const RecordDef<EnvelopeParts>& record_def<EnvelopeParts>() {
  static constexpr FieldDef<EnvelopeParts> kFields[] = {
      field<&EnvelopeParts::type, required_text>("type", Presence::Required),
      field<&EnvelopeParts::accountId, json_value>("accountId"),
      field<&EnvelopeParts::body, text_span>("body"),
  };
  static const RecordDef<EnvelopeParts> def("WsEnvelope", kFields);
  return def;
}

namespace dxtrade {

Result<WsEnvelope> ws_envelope_from_text(std::string_view text) {
  auto parts = record_from_text<EnvelopeParts>(text);
  if (!parts) return std::unexpected(std::move(parts.error()));
  const TextSpan& body = parts->body;
  return WsEnvelope{
      std::move(parts->type), std::move(parts->accountId),
      body.present ? text.substr(body.begin, body.end - body.begin) : std::string_view(kNullBody)};
}

}  // namespace dxtrade
}  // namespace quendrix

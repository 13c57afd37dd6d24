#include "dxtrade/push/ws_envelope_json.h"

#include <string>

#include "json/field_rules.h"
#include "json/read_error.h"
#include "json/record_reader.h"

namespace quendrix {

namespace {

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

inline constexpr RequiredTextRule required_text{};

}  // namespace

template <>
const RecordDef<dxtrade::WsEnvelope>& record_def<dxtrade::WsEnvelope>() {
  using dxtrade::WsEnvelope;
  static constexpr FieldDef<WsEnvelope> kFields[] = {
      field<&WsEnvelope::type, required_text>("type", Presence::Required),
      field<&WsEnvelope::accountId, json_value>("accountId"),
      field<&WsEnvelope::body, json_value>("body"),
  };
  static const RecordDef<WsEnvelope> def("WsEnvelope", kFields);
  return def;
}

namespace dxtrade {

Result<WsEnvelope> ws_envelope_from_text(std::string_view text) {
  return record_from_text<WsEnvelope>(text);
}

}  // namespace dxtrade
}  // namespace quendrix

/*
 * Renders JSON values as text: json_to_text gives a string's own text, null as empty, and writes
 * anything else compactly.
 */
#include "dxtrade/json_to_text.h"

#include "json/json_text_reader.h"
#include "json/json_writer.h"

namespace quendrix::dxtrade {

std::string compact_json(const JsonValue& value) {
  std::string out;
  // Clearing drops any text the failed write left behind.
  if (!append_json_value(out, value, kMaxJsonDepth)) out.clear();
  return out;
}

std::string json_to_text(const JsonValue& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get_ref<const JsonValue::string_t&>();
  return compact_json(value);
}

}  // namespace quendrix::dxtrade

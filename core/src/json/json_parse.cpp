/*
 * Wraps JsonTextReader into a one-call parser: it reads one value, requires only white space after
 * it, and turns the reader's first error or any thrown exception into a CoreError::json result.
 */
#include "json/json_parse.h"

#include <exception>

#include "json/json_text_reader.h"

namespace quendrix {

Result<JsonValue> parse_json(std::string_view text) {
  try {
    JsonTextReader reader(text);
    JsonValue value;
    if (!reader.read_value(value) || !reader.finish()) {
      return std::unexpected(CoreError::json(reader.error()));
    }
    return value;
  } catch (const std::exception& e) {
    return std::unexpected(CoreError::json(e.what()));
  } catch (...) {
    return std::unexpected(CoreError::json("unknown failure while reading JSON"));
  }
}

}  // namespace quendrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_value.h"

namespace quendrix {

// Deepest nesting of arrays and objects accepted anywhere; deeper input is a
// read failure, so no later copy or print of a tree can exhaust the stack.
inline constexpr int kMaxJsonDepth = 128;

struct JsonNumber {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0.0;
};

// A pull reader over JSON text. Every call returns false once an error is
// recorded; the first error's message carries " at line {} column {}".
// Nothing here throws except std::bad_alloc from building values.
class JsonTextReader {
 public:
  enum class Token { Null, Boolean, Number, String, Array, Object, End, Invalid };

  explicit JsonTextReader(std::string_view text, int max_depth = kMaxJsonDepth)
      : text_(text), max_depth_(max_depth) {}

  // Skips white space and names what the next value starts with.
  Token peek();

  bool read_null();
  bool read_bool(bool& out);
  bool read_number(JsonNumber& out);
  bool read_string(std::string& out);
  // The string's content; points into the text when it holds no escapes,
  // else into `scratch`.
  bool read_string_view(std::string_view& out, std::string& scratch);

  // Containers: call begin_*, then next_* until `more` is false.
  bool begin_array();
  bool next_element(bool& first, bool& more);
  bool begin_object();
  bool next_key(bool& first, bool& more, std::string_view& key, std::string& scratch);

  bool skip_value();
  bool read_value(JsonValue& out);
  // Succeeds when only white space is left.
  bool finish();

  // Records `message` at the current position (the first error wins).
  bool fail(std::string_view message);
  bool fail_at(std::size_t consumed, std::string_view message);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t offset() const { return pos_; }
  void set_offset(std::size_t offset) { pos_ = offset; }

 private:
  void skip_whitespace();
  bool expect_literal(std::string_view literal);
  bool read_string_content(std::string_view& out, std::string& scratch);
  bool read_escape(std::string& scratch);
  // Before a container's next item: consumes its end (more = false) or,
  // after the first item, the comma.
  bool advance_item(char close, std::string_view expected, bool& first, bool& more);
  bool enter();
  void leave() { --depth_; }

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  int max_depth_;
  std::string error_;
};

}  // namespace quendrix

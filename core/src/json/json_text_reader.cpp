/*
 * Reads JSON text with a single cursor, pos_, that every method moves forward over one
 * string_view. Values therefore come out one at a time, and a tree is built only when read_value
 * builds one. peek skips white space and classifies the next byte; the read_* methods then check
 * and consume that value. Containers go through begin_*, then next_element or next_key until more
 * is false, with depth_ raised in enter and lowered when the close bracket is consumed. Every
 * error goes through fail_at, which keeps only the first message, so once failed() holds, each
 * later call returns false and the caller reports error().
 */
#include "json/json_text_reader.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "text/utf8.h"

namespace quendrix {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the digit's value from 0 to 15, or -1 for any byte that is not a hex digit, which
// read_hex4 treats as a bad escape; both letter cases are accepted.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool JsonTextReader::fail(std::string_view message) { return fail_at(pos_, message); }

bool JsonTextReader::fail_at(std::size_t consumed, std::string_view message) {
  // A later failure never overwrites the recorded message, so the reported error is the first one
  // hit even when callers keep calling.
  if (!error_.empty()) return false;
  if (consumed > text_.size()) consumed = text_.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  // Lines are counted by scanning from the start of the text, which runs only for the first
  // failure because later ones return above.
  for (std::size_t i = 0; i < consumed; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  error_ = fmt::format("{} at line {} column {}", message, line, consumed - line_start);
  return false;
}

void JsonTextReader::skip_whitespace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++pos_;
  }
}

JsonTextReader::Token JsonTextReader::peek() {
  // Once failed, the cursor stays put and Invalid comes back, so loops driven by peek stop. Only
  // the first byte is looked at: 'n' is Null even for "nope", and expect_literal rejects the rest.
  if (failed()) return Token::Invalid;
  skip_whitespace();
  if (pos_ >= text_.size()) return Token::End;
  switch (text_[pos_]) {
    case 'n':
      return Token::Null;
    case 't':
    case 'f':
      return Token::Boolean;
    case '"':
      return Token::String;
    case '[':
      return Token::Array;
    case '{':
      return Token::Object;
    default:
      // A leading '+' or '.' is Invalid, because the grammar accepted here starts a number only
      // with '-' or a digit.
      return (text_[pos_] == '-' || is_digit(text_[pos_])) ? Token::Number : Token::Invalid;
  }
}

bool JsonTextReader::expect_literal(std::string_view literal) {
  // On a mismatch, matched counts how many bytes agree so the error points at the first wrong one.
  // "trux" at offset 0 gives matched 3 and fail_at(4), naming the x. Text that ends as "tru" runs
  // out first and fails as end of input.
  if (text_.substr(pos_, literal.size()) != literal) {
    std::size_t matched = 0;
    while (pos_ + matched < text_.size() && matched < literal.size() &&
           text_[pos_ + matched] == literal[matched]) {
      ++matched;
    }
    if (pos_ + matched >= text_.size()) return fail_at(text_.size(), "unexpected end of input");
    return fail_at(pos_ + matched + 1, "invalid literal");
  }
  pos_ += literal.size();
  return true;
}

bool JsonTextReader::read_null() {
  // pos_ + 1 makes the column point at the byte that does not start the expected value; the other
  // read_* and begin_* methods use the same pattern.
  if (peek() != Token::Null) return fail_at(pos_ + 1, "expected null");
  return expect_literal("null");
}

bool JsonTextReader::read_bool(bool& out) {
  if (peek() != Token::Boolean) return fail_at(pos_ + 1, "expected a boolean");
  out = text_[pos_] == 't';
  return expect_literal(out ? "true" : "false");
}

// Scans the number grammar first: an optional '-', a lone 0 or a run of digits, an optional
// fraction, and an optional exponent. The range [start, pos_) handed to from_chars is then exactly
// the number's text.
bool JsonTextReader::read_number(JsonNumber& out) {
  if (peek() != Token::Number) return fail_at(pos_ + 1, "expected a number");
  const std::size_t start = pos_;
  bool integral = true;
  if (text_[pos_] == '-') ++pos_;
  auto digits = [&] {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ - from;
  };
  auto fail_number = [&] {
    return pos_ >= text_.size() ? fail_at(pos_, "unexpected end of input")
                                : fail_at(pos_ + 1, "invalid number");
  };
  // A leading 0 stands alone. In "012" the number read is 0 and pos_ stops before the 1, leaving
  // that byte for whatever reads next.
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (digits() == 0) {
    return fail_number();
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    // A dot must be followed by at least one digit, so "1." and "1.e5" both fail here.
    if (digits() == 0) return fail_number();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (digits() == 0) return fail_number();
  }
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  // Integer text is tried as uint64 when non-negative and as int64 when negative: "5" gives
  // Unsigned 5 and "-5" gives Signed -5. 18446744073709551616 overflows uint64, from_chars reports
  // an error, and the text falls through to the float path below.
  if (integral) {
    if (*first == '-') {
      auto [end, ec] = std::from_chars(first, last, out.signed_value);
      if (ec == std::errc{} && end == last) {
        out.kind = JsonNumber::Kind::Signed;
        return true;
      }
    } else {
      auto [end, ec] = std::from_chars(first, last, out.unsigned_value);
      if (ec == std::errc{} && end == last) {
        out.kind = JsonNumber::Kind::Unsigned;
        return true;
      }
    }
    // Integers beyond 64 bits are held as floats.
  }
  out.kind = JsonNumber::Kind::Float;
  auto [end, ec] = std::from_chars(first, last, out.float_value);
  // Worked cases: "1e-400" becomes 0.0 and "-1e-400" becomes -0.0, while "1e400" fails; only a '-'
  // right after the e or E counts as a negative exponent.
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow has no 64-bit float.
    const std::string_view number(first, static_cast<std::size_t>(last - first));
    const std::size_t e = number.find_first_of("eE");
    const bool negative_exponent =
        e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (!negative_exponent) return fail_at(pos_, "number out of range");
    out.float_value = *first == '-' ? -0.0 : 0.0;
    return true;
  }
  // The isfinite check guards that no infinity or NaN leaves this method as a Float.
  if (ec != std::errc{} || end != last || !std::isfinite(out.float_value)) {
    return fail_at(pos_, "number out of range");
  }
  return true;
}

bool JsonTextReader::read_escape(std::string& scratch) {
  // pos_ is just past the backslash.
  if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
  const char c = text_[pos_++];
  switch (c) {
    case '"':
      scratch += '"';
      return true;
    case '\\':
      scratch += '\\';
      return true;
    case '/':
      scratch += '/';
      return true;
    case 'b':
      scratch += '\b';
      return true;
    case 'f':
      scratch += '\f';
      return true;
    case 'n':
      scratch += '\n';
      return true;
    case 'r':
      scratch += '\r';
      return true;
    case 't':
      scratch += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail("invalid escape in string");
  }
  // Builds the code point from four hex digits, most significant first, so "00e9" gives 0xE9;
  // running out of text and a non-hex byte are reported as different errors.
  auto read_hex4 = [&](std::uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
      const int value = hex_value(text_[pos_++]);
      if (value < 0) return fail("invalid unicode escape in string");
      code = code * 16 + static_cast<std::uint32_t>(value);
    }
    return true;
  };
  std::uint32_t code = 0;
  if (!read_hex4(code)) return false;
  // A low surrogate is valid only as the second half of a pair, so one that comes first fails.
  if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone surrogate in string");
  if (code >= 0xD800 && code <= 0xDBFF) {
    if (text_.substr(pos_, 2) != "\\u") return fail("lone surrogate in string");
    pos_ += 2;
    std::uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate in string");
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  text::append_utf8(scratch, static_cast<char32_t>(code));
  return true;
}

// Content without escapes is returned without copying, with out viewing the input text. At the
// first backslash the bytes read so far are copied into scratch, and each later run between
// escapes is appended, so out ends up viewing scratch. scratch must outlive out and stay unchanged
// until out is used.
bool JsonTextReader::read_string_content(std::string_view& out, std::string& scratch) {
  // pos_ is just past the opening quote.
  const std::size_t start = pos_;
  bool escaped = false;
  // run_start marks the first byte not yet copied to scratch; it matters only once escaped is
  // true.
  std::size_t run_start = start;
  while (true) {
    if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
    const auto byte = static_cast<unsigned char>(text_[pos_]);
    if (byte == '"') {
      if (escaped) {
        scratch.append(text_.substr(run_start, pos_ - run_start));
        out = scratch;
      } else {
        out = text_.substr(start, pos_ - start);
      }
      ++pos_;
      return true;
    }
    if (byte == '\\') {
      if (!escaped) {
        escaped = true;
        // scratch is shared across calls, and next_key passes the same one for every key, so it is
        // cleared only here at the first escape of this string.
        scratch.clear();
      }
      scratch.append(text_.substr(run_start, pos_ - run_start));
      ++pos_;
      if (!read_escape(scratch)) return false;
      run_start = pos_;
      continue;
    }
    // Raw bytes below 0x20, tab and newline included, are rejected inside strings; they must
    // arrive escaped.
    if (byte < 0x20) return fail_at(pos_ + 1, "control character in string");
    if (byte < 0x80) {
      ++pos_;
      continue;
    }
    // Multi-byte characters are checked whole. A length of 0 means the bytes at pos_ are not
    // well-formed UTF-8, and the error points at the first of them.
    const std::size_t length = text::utf8_sequence_length(text_, pos_);
    if (length == 0) return fail_at(pos_ + 1, "invalid UTF-8 in string");
    pos_ += length;
  }
}

bool JsonTextReader::read_string_view(std::string_view& out, std::string& scratch) {
  if (peek() != Token::String) return fail_at(pos_ + 1, "expected a string");
  ++pos_;
  return read_string_content(out, scratch);
}

bool JsonTextReader::read_string(std::string& out) {
  std::string scratch;
  std::string_view view;
  if (!read_string_view(view, scratch)) return false;
  // Comparing data pointers shows which storage the view uses. A view into scratch means escapes
  // were decoded, so scratch is moved out; otherwise the bytes are copied from the input.
  if (view.data() == scratch.data()) {
    out = std::move(scratch);
  } else {
    out.assign(view);
  }
  return true;
}

bool JsonTextReader::enter() {
  // Depth is counted before the check, so with the default limit the 128th nested opener is
  // accepted and the 129th fails. pos_ moves past the bracket only on success, and leave lowers
  // depth_ when advance_item consumes the matching close.
  if (++depth_ > max_depth_) {
    return fail_at(pos_ + 1, fmt::format("nesting deeper than {} levels", max_depth_));
  }
  ++pos_;
  return true;
}

bool JsonTextReader::begin_array() {
  if (peek() != Token::Array) return fail_at(pos_ + 1, "expected an array");
  return enter();
}

bool JsonTextReader::begin_object() {
  if (peek() != Token::Object) return fail_at(pos_ + 1, "expected an object");
  return enter();
}

// first is true before the first item, so no comma is expected there. With close ']': "[]" ends at
// once, "[1 2]" fails at the 2, and "[1,]" fails as a trailing comma. In "[,1]" the comma is not
// taken as a separator; it is left for the value reader, which reports it as not a JSON value.
bool JsonTextReader::advance_item(char close, std::string_view expected, bool& first, bool& more) {
  if (failed()) return false;
  skip_whitespace();
  if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
  if (text_[pos_] == close) {
    ++pos_;
    leave();
    more = false;
    return true;
  }
  if (!first) {
    if (text_[pos_] != ',') return fail_at(pos_ + 1, expected);
    ++pos_;
    skip_whitespace();
    if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
    if (text_[pos_] == close) return fail_at(pos_ + 1, "trailing comma");
  }
  first = false;
  more = true;
  return true;
}

bool JsonTextReader::next_element(bool& first, bool& more) {
  return advance_item(']', "expected `,` or `]`", first, more);
}

bool JsonTextReader::next_key(bool& first, bool& more, std::string_view& key,
                              std::string& scratch) {
  // When the object closes or advance_item failed, key is left untouched, and the result is true
  // only if nothing failed. Callers must therefore test more as well as the return value.
  if (!advance_item('}', "expected `,` or `}`", first, more) || !more) return !failed();
  // A key gets the same string reading as a value, so its view may point into scratch and is valid
  // only until the next key is read.
  if (text_[pos_] != '"') return fail_at(pos_ + 1, "key must be a string");
  ++pos_;
  if (!read_string_content(key, scratch)) return false;
  skip_whitespace();
  if (pos_ >= text_.size()) return fail_at(pos_, "unexpected end of input");
  if (text_[pos_] != ':') return fail_at(pos_ + 1, "expected `:`");
  ++pos_;
  return true;
}

// Checks and consumes one value without building anything, with the same grammar, depth limit and
// messages as read_value; read_record uses it for keys the record does not list.
bool JsonTextReader::skip_value() {
  std::string scratch;
  std::string_view view;
  switch (peek()) {
    case Token::Null:
      return read_null();
    case Token::Boolean: {
      bool flag = false;
      return read_bool(flag);
    }
    case Token::Number: {
      JsonNumber number;
      return read_number(number);
    }
    case Token::String:
      return read_string_view(view, scratch);
    case Token::Array: {
      if (!begin_array()) return false;
      bool first = true;
      bool more = false;
      while (next_element(first, more) && more) {
        if (!skip_value()) return false;
      }
      return !failed();
    }
    case Token::Object: {
      if (!begin_object()) return false;
      bool first = true;
      bool more = false;
      while (next_key(first, more, view, scratch) && more) {
        if (!skip_value()) return false;
      }
      return !failed();
    }
    case Token::End:
      return fail_at(pos_, "unexpected end of input");
    case Token::Invalid:
      return fail_at(pos_ + 1, "expected a JSON value");
  }
  return false;
}

// Builds the tree in place in out and recurses for nested containers, so C++ recursion depth is
// bounded by max_depth_ through enter.
bool JsonTextReader::read_value(JsonValue& out) {
  std::string scratch;
  std::string_view view;
  switch (peek()) {
    case Token::Null:
      out = nullptr;
      return read_null();
    case Token::Boolean: {
      bool flag = false;
      if (!read_bool(flag)) return false;
      out = flag;
      return true;
    }
    case Token::Number: {
      JsonNumber number;
      if (!read_number(number)) return false;
      switch (number.kind) {
        case JsonNumber::Kind::Unsigned:
          out = number.unsigned_value;
          break;
        case JsonNumber::Kind::Signed:
          out = number.signed_value;
          break;
        case JsonNumber::Kind::Float:
          out = number.float_value;
          break;
      }
      return true;
    }
    case Token::String: {
      std::string text;
      if (!read_string(text)) return false;
      out = std::move(text);
      return true;
    }
    case Token::Array: {
      if (!begin_array()) return false;
      out = JsonValue::array();
      auto& elements = out.get_ref<JsonValue::array_t&>();
      bool first = true;
      bool more = false;
      while (next_element(first, more) && more) {
        // Each element is appended before it is read, so the recursive call fills it in place
        // inside the array.
        elements.emplace_back();
        if (!read_value(elements.back())) return false;
      }
      return !failed();
    }
    case Token::Object: {
      if (!begin_object()) return false;
      out = JsonValue::object();
      auto& members = out.get_ref<JsonValue::object_t&>();
      bool first = true;
      bool more = false;
      while (next_key(first, more, view, scratch) && more) {
        // A repeated key keeps its last value.
        JsonValue& slot = members[std::string(view)];
        // members[...] returns the existing slot for a key seen before, and resetting it makes the
        // later value replace it outright: {"a":[1],"a":2} ends with a equal to 2. The key is
        // copied to std::string first because the view may point into scratch, which the next key
        // overwrites.
        slot = nullptr;
        if (!read_value(slot)) return false;
      }
      return !failed();
    }
    case Token::End:
      return fail_at(pos_, "unexpected end of input");
    case Token::Invalid:
      return fail_at(pos_ + 1, "expected a JSON value");
  }
  return false;
}

// Call after the last value. Trailing white space passes; any other byte fails, pointing at the
// first extra byte.
bool JsonTextReader::finish() {
  if (failed()) return false;
  skip_whitespace();
  if (pos_ < text_.size()) return fail_at(pos_ + 1, "trailing characters");
  return true;
}

}  // namespace quendrix

/*
 * Encodes outgoing TWS messages as NUL-terminated text fields and decodes incoming ones.
 * FieldWriter builds its fields in one buffer and remembers the first value it refused
 * (non-printable text or a NaN or infinite number). It keeps appending after a refusal so chained
 * calls run to the end, and finish() then returns either the buffer or that refusal. frame() puts
 * a 4-byte big-endian length in front of a payload. FieldReader consumes fields from the front of
 * rest_ through view(), and every numeric reader goes through parse_wire_double, which turns
 * overflow into the largest double that is_unset_double treats as unset.
 */
#include "tws/wire_format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "expected/try.h"

namespace quendrix::tws {

namespace {

// Protocol errors always carry code 0, so TwsError::text returns their message alone, without a
// "TWS error" prefix.
TwsError protocol(std::string message) {
  return TwsError{TwsErrorKind::Protocol, std::move(message), 0};
}

bool is_printable_ascii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E;
}

// The text as it can be shown in an error: every byte TWS would not take
// written as \xNN.
std::string shown(std::string_view value) {
  std::string out;
  // At most the first 64 bytes are rendered; a 100-byte value shows 64 rendered bytes followed by
  // "...".
  for (const char c : value.substr(0, 64)) {
    if (is_printable_ascii(c)) {
      out.push_back(c);
    } else {
      // A non-printable byte appears as its hex value, for example a tab as \x09.
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    }
  }
  if (value.size() > 64) out += "...";
  return out;
}

// The decimal "unset" of quantities: 2^127 - 1.
constexpr std::string_view kUnsetDecimal = "170141183460469231731687303715884105727";

}  // namespace

FieldWriter& FieldWriter::text(std::string_view value) {
  // Only the first refusal is kept, so finish() reports the earliest bad field. The text is
  // appended even when refused, which keeps later fields in their positions.
  if (!refusal_) {
    if (auto refused = check_printable_ascii(value); !refused)
      refusal_ = std::move(refused.error());
  }
  fields_.append(value);
  fields_.push_back('\0');
  return *this;
}

FieldWriter& FieldWriter::integer(std::int64_t value) {
  fields_.append(fmt::format("{}", value));
  fields_.push_back('\0');
  return *this;
}

FieldWriter& FieldWriter::boolean(bool value) { return integer(value ? 1 : 0); }

FieldWriter& FieldWriter::number(double value) {
  if (std::isnan(value) || std::isinf(value)) {
    if (!refusal_) {
      refusal_ = TwsError{TwsErrorKind::InvalidArgument,
                          fmt::format("refused to send the number {}", value), 0};
    }
    // A refused number still takes one empty field so that the field count stays the same.
    return empty();
  }
  fields_.append(fmt::format("{}", value));
  fields_.push_back('\0');
  return *this;
}

FieldWriter& FieldWriter::unset_number() {
  fields_.append(kUnsetDoubleText);
  fields_.push_back('\0');
  return *this;
}

FieldWriter& FieldWriter::optional_number(std::optional<double> value) {
  return value ? number(*value) : empty();
}

FieldWriter& FieldWriter::empty() {
  fields_.push_back('\0');
  return *this;
}

// Rvalue-qualified: the buffer is moved out, so the writer is spent afterwards.
TwsResult<std::string> FieldWriter::finish() && {
  if (refusal_) return std::unexpected(std::move(*refusal_));
  return std::move(fields_);
}

TwsResult<void> check_printable_ascii(std::string_view value) {
  for (const char c : value) {
    if (is_printable_ascii(c)) continue;
    return std::unexpected(
        TwsError{TwsErrorKind::InvalidArgument,
                 fmt::format("\"{}\" holds a character TWS does not take (only printable ASCII)",
                             shown(value)),
                 0});
  }
  return {};
}

std::string frame(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 4);
  // The length is written high byte first; a 5-byte payload gets the prefix 00 00 00 05.
  const auto length = static_cast<std::uint32_t>(payload.size());
  out.push_back(static_cast<char>((length >> 24) & 0xFF));
  out.push_back(static_cast<char>((length >> 16) & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.push_back(static_cast<char>(length & 0xFF));
  out.append(payload);
  return out;
}

TwsResult<std::string_view> FieldReader::view() {
  // Once the final NUL is consumed the remainder is empty, so one more read reports an early end
  // instead of yielding an empty field.
  if (rest_.empty()) return std::unexpected(protocol("message ended early"));
  const auto nul = rest_.find('\0');
  // A last field without its NUL is taken as it stands.
  const auto field = rest_.substr(0, nul);
  // When no NUL remains, the whole remainder was the field, and nothing is left.
  rest_ = nul == std::string_view::npos ? std::string_view{} : rest_.substr(nul + 1);
  return field;
}

TwsResult<std::string> FieldReader::text() { return std::string(QUENDRIX_TRY(view())); }

TwsResult<void> FieldReader::skip(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    QUENDRIX_TRY(view());
  }
  return {};
}

TwsResult<std::int64_t> FieldReader::int64() {
  const std::string_view field = QUENDRIX_TRY(view());
  std::string_view digits = field;
  // An empty field reads as 0 rather than as an error.
  if (digits.empty()) return 0;
  // from_chars does not take a leading '+', so it is stripped here; a lone "+" leaves the digits
  // empty and is refused below.
  if (digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing text such as "12a", a value beyond the int64 range, and an empty digit string all
  // fail the same way.
  if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
    return std::unexpected(protocol(fmt::format("\"{}\" is not an integer", field)));
  }
  return value;
}

TwsResult<std::int32_t> FieldReader::int32() {
  const std::int64_t value = QUENDRIX_TRY(int64());
  // A field of 3000000000 parses as int64 but is refused here.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(protocol(fmt::format("{} does not fit a 32-bit integer", value)));
  }
  return static_cast<std::int32_t>(value);
}

TwsResult<bool> FieldReader::boolean() { return QUENDRIX_TRY(int64()) != 0; }

TwsResult<double> FieldReader::number() {
  const std::string_view field = QUENDRIX_TRY(view());
  // An empty field reads as 0.0 here, whereas optional_number returns no value for it.
  if (field.empty()) return 0.0;
  const auto value = parse_wire_double(field);
  if (!value) return std::unexpected(protocol(fmt::format("\"{}\" is not a number", field)));
  return *value;
}

TwsResult<std::optional<double>> FieldReader::optional_number() {
  const std::string_view field = QUENDRIX_TRY(view());
  if (field.empty()) return std::optional<double>{};
  const auto value = parse_wire_double(field);
  if (!value) return std::unexpected(protocol(fmt::format("\"{}\" is not a number", field)));
  // TWS's unset value (parsed as the largest double) also becomes no value.
  if (is_unset_double(*value)) return std::optional<double>{};
  return value;
}

TwsResult<double> FieldReader::quantity() {
  const std::string_view field = QUENDRIX_TRY(view());
  // The unset decimal text is matched verbatim before parsing; either form of unset reads as
  // quantity 0.
  if (field.empty() || field == kUnsetDecimal) return 0.0;
  const auto value = parse_wire_double(field);
  if (!value) return std::unexpected(protocol(fmt::format("\"{}\" is not a quantity", field)));
  return is_unset_double(*value) ? 0.0 : *value;
}

std::optional<double> parse_wire_double(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
    // from_chars takes the sign itself only for '-'; a second sign is refused.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Any unconsumed text, as in "1.5x", means the field is not a number.
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large to hold: the magnitude of TWS's own "unset" or beyond; too
    // small: zero.
    const bool huge = body.find_first_of("eE") == std::string_view::npos ||
                      body[body.find_first_of("eE") + 1] != '-';
    value = huge ? std::numeric_limits<double>::max() : 0.0;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  // The sign is applied last, so "-1e400" yields minus the largest double, which is_unset_double
  // does not match.
  return negative ? -value : value;
}

// Exact comparison: only the positive largest double counts as unset.
bool is_unset_double(double value) { return value == std::numeric_limits<double>::max(); }

}  // namespace quendrix::tws

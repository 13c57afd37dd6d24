#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tws/tws_error.h"

namespace quendrix::tws {

// Frames larger than this are refused: no message the client reads comes
// near it, and a corrupt length must not make us allocate gigabytes.
inline constexpr std::size_t kMaxFrameLength = 16 * 1024 * 1024;

// TWS's spellings of "no value".
inline constexpr std::int32_t kUnsetInt = 2147483647;
// The largest double, written so that it reads back exactly.
inline constexpr std::string_view kUnsetDoubleText = "1.7976931348623157E308";

// Fails unless every byte is printable ASCII (32 to 126): TWS reads nothing
// else, and a NUL or a line break would forge the framing.
TwsResult<void> check_printable_ascii(std::string_view value);

// Builds one outgoing message: NUL-terminated ASCII fields. A text holding
// anything but printable ASCII makes the whole message fail instead of
// writing anything.
class FieldWriter {
 public:
  FieldWriter& text(std::string_view value);
  FieldWriter& integer(std::int64_t value);
  FieldWriter& boolean(bool value);
  // Shortest text that reads back as the same double.
  FieldWriter& number(double value);
  // Empty field when absent (TWS's "unset").
  FieldWriter& optional_number(std::optional<double> value);
  // The largest double: "unset" where TWS reads the field as a plain number.
  FieldWriter& unset_number();
  FieldWriter& empty();

  // The fields, or the first refusal.
  TwsResult<std::string> finish() &&;

 private:
  std::string fields_;
  std::optional<TwsError> refusal_;
};

// Prefixes a message with its 4-byte big-endian length.
std::string frame(std::string_view payload);

// Reads the fields of one received message in order. Every read fails with a
// Protocol error once the message is used up or a field does not parse.
class FieldReader {
 public:
  explicit FieldReader(std::string_view payload) : rest_(payload) {}

  bool at_end() const { return rest_.empty(); }
  std::size_t remaining() const { return rest_.size(); }

  TwsResult<std::string_view> view();
  TwsResult<std::string> text();
  TwsResult<void> skip(std::size_t count = 1);
  // Empty reads as 0.
  TwsResult<std::int32_t> int32();
  TwsResult<std::int64_t> int64();
  // Empty and "0" read as false, other integers as true.
  TwsResult<bool> boolean();
  // Empty reads as 0; DBL_MAX and its spellings stay DBL_MAX.
  TwsResult<double> number();
  // Empty and DBL_MAX (any spelling) read as absent.
  TwsResult<std::optional<double>> optional_number();
  // Decimal quantities: empty, DBL_MAX and the decimal "unset" read as 0.
  TwsResult<double> quantity();

 private:
  std::string_view rest_;
};

// Parses a double the way TWS writes them: optional sign, digits, fraction,
// exponent, or inf / infinity / nan in any case. No surrounding spaces.
std::optional<double> parse_wire_double(std::string_view text);

// Whether a number is one of TWS's "unset" values.
bool is_unset_double(double value);

}  // namespace quendrix::tws

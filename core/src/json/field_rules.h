#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json_text_reader.h"
#include "json/json_value.h"

namespace quendrix {

// Field rules. Each reads one field's JSON value in two forms with the same
// results: from a parsed value (which it may move from) and straight from
// text. On failure the value form sets `error`, the text form fails the
// reader; neither throws on any input.

struct OptTextRule {
  using Value = std::optional<std::string>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// Never fails on the value's type: strings as they are, anything else as its
// compact JSON text.
struct JsonToOptTextRule {
  using Value = std::optional<std::string>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

struct StrictF64Rule {
  using Value = std::optional<double>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// Any number; every other value reads as absent.
struct LenientF64Rule {
  using Value = std::optional<double>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// Whole numbers only: a fraction or exponent is a float, never an integer.
struct OptI64Rule {
  using Value = std::optional<std::int64_t>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

struct OptI32Rule {
  using Value = std::optional<std::int32_t>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

struct OptBoolRule {
  using Value = std::optional<bool>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// Any value but null, kept as received.
struct OptJsonValueRule {
  using Value = std::optional<JsonValue>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// Any value, null included (pair it with a required field).
struct JsonValueRule {
  using Value = JsonValue;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// An array of strings; null and other values fail ("a sequence").
struct TextListRule {
  using Value = std::vector<std::string>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// As TextListRule, but null reads as absent.
struct OptTextListRule {
  using Value = std::optional<std::vector<std::string>>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

// An object whose members are all strings; null reads as absent.
struct TextMapRule {
  using Value = std::optional<std::map<std::string, std::string>>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const;
  bool operator()(JsonTextReader& reader, Value& out) const;
};

inline constexpr OptTextRule opt_text{};
inline constexpr JsonToOptTextRule json_to_opt_text{};
inline constexpr StrictF64Rule strict_f64{};
inline constexpr LenientF64Rule lenient_f64{};
inline constexpr OptI64Rule opt_i64{};
inline constexpr OptI32Rule opt_i32{};
inline constexpr OptBoolRule opt_bool{};
inline constexpr OptJsonValueRule opt_json_value{};
inline constexpr JsonValueRule json_value{};
inline constexpr TextListRule text_list{};
inline constexpr OptTextListRule opt_text_list{};
inline constexpr TextMapRule text_map{};

}  // namespace quendrix

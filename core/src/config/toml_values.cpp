/*
 * Turns parsed TOML nodes into the configuration's scalar types, each reader returning the value
 * or a TomlReadError. Every error goes through value_error, which attaches the node's source
 * position and the key path. A node of the wrong kind goes through invalid_type, whose message
 * names what was found with describe_found. A node of the right kind but out of range gets an
 * "invalid value: ..." message instead.
 */
#include "config/toml_values.h"

#include <limits>

#include <fmt/format.h>

#include "state/debug_value_form.h"

namespace quendrix {
namespace {

// fmt's shortest text of the double, with ".0" added when it shows no fraction, no exponent and no
// inf or nan, so 2.0 reads `2.0` rather than `2` and still looks like a float in messages.
std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_of(".eEni") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::optional<TextPosition> position_of(const toml::source_region& region) {
  // A begin line of zero means the region has no known place in the text, so no position is
  // reported.
  if (region.begin.line == 0) return std::nullopt;
  return TextPosition{region.begin.line, region.begin.column, region.end.line, region.end.column};
}

std::optional<TextPosition> position_of(const toml::node& node) {
  return position_of(node.source());
}

std::string describe_found(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string " + quoted_text_form(node.as_string()->get());
    case toml::node_type::integer:
      return fmt::format("integer `{}`", node.as_integer()->get());
    case toml::node_type::floating_point:
      return fmt::format("floating point `{}`", float_text(node.as_floating_point()->get()));
    case toml::node_type::boolean:
      return fmt::format("boolean `{}`", node.as_boolean()->get());
    case toml::node_type::array:
      return "sequence";
    default:
      // tables, inline tables and every date-time kind
      return "map";
  }
}

TomlReadError value_error(const toml::node& node, std::string message,
                          std::vector<std::string> key_path) {
  return {std::move(message), position_of(node), std::move(key_path)};
}

TomlReadError invalid_type(const toml::node& node, std::string_view expected,
                           std::vector<std::string> key_path) {
  return value_error(node,
                     fmt::format("invalid type: {}, expected {}", describe_found(node), expected),
                     std::move(key_path));
}

TomlRead<std::string> read_text(const toml::node& node, const std::vector<std::string>& key_path) {
  if (const auto* text = node.as_string()) return text->get();
  return std::unexpected(invalid_type(node, "a string", key_path));
}

TomlRead<bool> read_flag(const toml::node& node, const std::vector<std::string>& key_path) {
  if (const auto* flag = node.as_boolean()) return flag->get();
  return std::unexpected(invalid_type(node, "a boolean", key_path));
}

TomlRead<std::uint64_t> read_u64(const toml::node& node, const std::vector<std::string>& key_path) {
  const auto* integer = node.as_integer();
  if (!integer) return std::unexpected(invalid_type(node, "u64", key_path));
  // A negative integer has the right kind but is out of range, so it is an invalid value: -5 gives
  // "invalid value: integer `-5`, expected u64". Past this check the cast below keeps the value
  // unchanged.
  if (integer->get() < 0) {
    return std::unexpected(value_error(
        node, fmt::format("invalid value: {}, expected u64", describe_found(node)), key_path));
  }
  return static_cast<std::uint64_t>(integer->get());
}

TomlRead<std::int32_t> read_i32(const toml::node& node, const std::vector<std::string>& key_path) {
  const auto* integer = node.as_integer();
  if (!integer) return std::unexpected(invalid_type(node, "i32", key_path));
  const std::int64_t value = integer->get();
  // The node holds a 64-bit integer; anything outside the i32 range, such as 3000000000, is
  // reported as an invalid value instead of being cut down by the cast.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(value_error(
        node, fmt::format("invalid value: {}, expected i32", describe_found(node)), key_path));
  }
  return static_cast<std::int32_t>(value);
}

TomlRead<double> read_f64(const toml::node& node, const std::vector<std::string>& key_path) {
  if (const auto* number = node.as_floating_point()) return number->get();
  // An integer is accepted where a float is expected and converted, so 3 reads as 3.0.
  if (const auto* integer = node.as_integer()) return static_cast<double>(integer->get());
  return std::unexpected(invalid_type(node, "f64", key_path));
}

}  // namespace quendrix

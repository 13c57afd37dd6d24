#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/toml_library.h"

#include "config/toml_read_error.h"

namespace quendrix {

template <class T>
using TomlRead = std::expected<T, TomlReadError>;

// Where a node stands in the document; none for nodes the reader made up.
std::optional<TextPosition> position_of(const toml::node& node);
std::optional<TextPosition> position_of(const toml::source_region& region);

// How a value found in the file is named in messages: string "a\"b",
// integer `5`, floating point `1.5`, boolean `true`, sequence, map.
std::string describe_found(const toml::node& node);

TomlReadError value_error(const toml::node& node, std::string message,
                          std::vector<std::string> key_path);
TomlReadError invalid_type(const toml::node& node, std::string_view expected,
                           std::vector<std::string> key_path);

// Scalars by the field types of the configuration.
TomlRead<std::string> read_text(const toml::node& node, const std::vector<std::string>& key_path);
TomlRead<bool> read_flag(const toml::node& node, const std::vector<std::string>& key_path);
TomlRead<std::uint64_t> read_u64(const toml::node& node, const std::vector<std::string>& key_path);
TomlRead<std::int32_t> read_i32(const toml::node& node, const std::vector<std::string>& key_path);
TomlRead<double> read_f64(const toml::node& node, const std::vector<std::string>& key_path);

}  // namespace quendrix

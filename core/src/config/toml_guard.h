#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/toml_read_error.h"

namespace quendrix {

// Most parts a dotted key or table header may have: the TOML reader recurses
// once per part, so tens of thousands of them exhaust the stack.
inline constexpr int kMaxTomlKeyParts = 128;

// Looks over configuration text before the TOML reader sees it and refuses
// what the reader cannot take safely: a key of more than kMaxTomlKeyParts
// parts, and a character beyond ASCII outside strings and comments (TOML
// allows none there, and the reader's white-space test has undefined
// behaviour on some of them). A character beyond ASCII that the reader would
// test the same way inside a multi-line string, after a line-ending
// backslash, is handed on as the escape of the same character. Returns the
// text to parse; anything the scan cannot follow is left to the reader.
std::expected<std::string, TomlReadError> guard_toml_text(std::string_view document);

}  // namespace quendrix

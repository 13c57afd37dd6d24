#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/toml_read_error.h"

namespace quendrix {

// The TOML reader words a key defined twice in several ways of its own; this
// turns such a message into "duplicate key `{}` in document root" or
// "duplicate key `{}` in table `{}`". Returns nothing for any other message.
std::optional<std::string> duplicate_key_message(std::string_view reader_message,
                                                 std::string_view document, TextPosition at);

}  // namespace quendrix

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendrix {

// The hotkey legend's texts of one binding: the key in short form ("C-S-X")
// and what it does ("buy×5").
std::string hotkey_key_text(std::string_view key);
std::string hotkey_label(std::string_view action, std::optional<double> quantity);

}  // namespace quendrix

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendrix::http {

struct Header {
  std::string name;
  std::string value;
  // Left off when a redirect leads to another origin: tokens, session ids.
  // Cookie and Authorization headers are always treated this way.
  bool same_origin_only = false;

  friend bool operator==(const Header&, const Header&) = default;
};

using Headers = std::vector<Header>;

// ASCII case-insensitive comparison of header names.
bool header_name_equals(std::string_view a, std::string_view b);

}  // namespace quendrix::http

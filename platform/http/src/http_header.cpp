/*
 * Header names match when they are equal apart from ASCII letter case.
 */
#include "http/http_header.h"

#include "text/ascii.h"

namespace quendrix::http {

bool header_name_equals(std::string_view a, std::string_view b) {
  return text::ascii_iequals(a, b);
}

}  // namespace quendrix::http

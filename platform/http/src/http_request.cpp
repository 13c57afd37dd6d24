/*
 * Gives the request line's verb for each Method; any value outside the four cases falls back to
 * GET.
 */
#include "http/http_request.h"

namespace quendrix::http {

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

}  // namespace quendrix::http

/*
 * Builds FakeResponse values. text and json share one helper that sets the status, a single
 * Content-Type header and the body. redirect sets only a Location header and leaves the body
 * empty. with_header and with_cookie append to the headers and return the same response, so calls
 * can be chained after a factory.
 */
#include "fake_dxtrade/fake_response.h"

#include <utility>

namespace quendrix::testing {
namespace {

// The header list starts empty here, so Content-Type is always the first header, ahead of any
// added later with with_header.
FakeResponse with_body(int status, std::string content_type, std::string body) {
  FakeResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", std::move(content_type)});
  response.body = std::move(body);
  return response;
}

}  // namespace

FakeResponse FakeResponse::text(int status, std::string body) {
  return with_body(status, "text/plain; charset=utf-8", std::move(body));
}

FakeResponse FakeResponse::json(int status, std::string body) {
  return with_body(status, "application/json", std::move(body));
}

FakeResponse FakeResponse::redirect(int status, std::string location) {
  FakeResponse response;
  response.status = status;
  response.headers.push_back({"Location", std::move(location)});
  return response;
}

FakeResponse& FakeResponse::with_header(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

FakeResponse& FakeResponse::with_cookie(std::string set_cookie_value) {
  return with_header("Set-Cookie", std::move(set_cookie_value));
}

}  // namespace quendrix::testing

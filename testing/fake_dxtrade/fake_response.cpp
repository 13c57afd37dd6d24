#include "fake_dxtrade/fake_response.h"

#include <utility>

namespace quendrix::testing {

FakeResponse FakeResponse::text(int status, std::string body) {
  FakeResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
  response.body = std::move(body);
  return response;
}

FakeResponse FakeResponse::json(int status, std::string body) {
  FakeResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "application/json"});
  response.body = std::move(body);
  return response;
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

/*
 * Builds the login request body and judges the login answer. login_body writes the JSON text by
 * hand, password before username. check_login_answer accepts only a boolean true at
 * loginInfoTO.successful, and any other answer becomes a Login error that carries the whole answer
 * as rendered by indented_json.
 */
#include "dxtrade/session/login_messages.h"

#include <fmt/format.h>

#include "json/json_writer.h"

namespace quendrix::dxtrade {

std::string login_body(std::string_view username, std::string_view password) {
  // The member names are fixed literals; only the two values go through append_json_string, which
  // writes each one as a JSON string.
  std::string body = R"({"password":)";
  append_json_string(body, password);
  body += R"(,"username":)";
  append_json_string(body, username);
  body += '}';
  return body;
}

std::string indented_json(const JsonValue& value) {
  // The tree's objects are ordered maps, so members come out sorted; the
  // replace handler keeps dump from throwing.
  return value.dump(2, ' ', false, JsonValue::error_handler_t::replace);
}

// A non-object answer, a missing or non-object loginInfoTO, and a successful that is the string
// "true" or the number 1 all fall through to the error.
Result<void> check_login_answer(const JsonValue& answer) {
  const JsonValue* info = nullptr;
  if (answer.is_object()) {
    const auto it = answer.find("loginInfoTO");
    if (it != answer.end() && it->is_object()) info = &*it;
  }
  if (info) {
    const auto successful = info->find("successful");
    if (successful != info->end() && successful->is_boolean() && successful->get<bool>()) return {};
  }
  return std::unexpected(CoreError::login(fmt::format("Login failed: {}", indented_json(answer))));
}

}  // namespace quendrix::dxtrade

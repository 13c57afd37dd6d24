/*
 * Checks the DXtrade login messages. The request body is JSON with sorted keys, so password comes
 * before username, and quotes and backslashes are escaped. A login counts as successful only when
 * loginInfoTO.successful is the boolean true.
 */
#include "dxtrade/session/login_messages.h"

#include <gtest/gtest.h>

#include "json/json_parse.h"

namespace quendrix::dxtrade {
namespace {

TEST(LoginBody, PasswordFirstAndEscaped) {
  EXPECT_EQ(login_body("joe", "p\"w\\d"), R"({"password":"p\"w\\d","username":"joe"})");
}

// Each answer must parse as JSON first. The string "true", a loginInfoTO that is not an object, a
// missing key and a top-level array all fail.
TEST(CheckLoginAnswer, OnlyBooleanTrueSucceeds) {
  const struct {
    const char* answer;
    bool ok;
  } cases[] = {
      {R"({"loginInfoTO":{"successful":true}})", true},
      {R"({"loginInfoTO":{"successful":false}})", false},
      {R"({"loginInfoTO":{"successful":"true"}})", false},
      {R"({"loginInfoTO":true})", false},
      {R"({"other":1})", false},
      {R"([true])", false},
  };
  for (const auto& c : cases) {
    auto answer = parse_json(c.answer);
    ASSERT_TRUE(answer) << c.answer;
    EXPECT_EQ(check_login_answer(*answer).has_value(), c.ok) << c.answer;
  }
}

// On refusal the error holds the whole answer written again with two-space indents and sorted
// keys, after two prefixes.
TEST(CheckLoginAnswer, RefusalShowsTheAnswerIndentedAndSorted) {
  auto answer = parse_json(R"({"zeta":[1,{}],"loginInfoTO":{"successful":false,"msg":"bad"}})");
  ASSERT_TRUE(answer);
  const auto result = check_login_answer(*answer);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(),
            "login failed: Login failed: {\n"
            "  \"loginInfoTO\": {\n"
            "    \"msg\": \"bad\",\n"
            "    \"successful\": false\n"
            "  },\n"
            "  \"zeta\": [\n"
            "    1,\n"
            "    {}\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace quendrix::dxtrade

/*
 * Tests AnswerHeaders, which is fed a response's header block one line at a time through
 * read_line. Each test builds one with read_all and checks the parsed status, the done flag and
 * the collected headers.
 */
#include <gtest/gtest.h>

#include "http/answer_headers.h"

namespace quendrix::http {
namespace {

AnswerHeaders read_all(std::initializer_list<std::string_view> lines) {
  AnswerHeaders answer;
  for (std::string_view line : lines) answer.read_line(line);
  return answer;
}

TEST(AnswerHeaders, StatusIsThreeDigits) {
  struct Case {
    const char* line;
    int status;
  };
  // A status is kept only when exactly three digits follow the version. Two digits, no code, four
  // digits or a ten-digit number all leave status at 0.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n", 200},  {"HTTP/2 204\r\n", 204},
      {"HTTP/1.1 20 Short\r\n", 0},  {"HTTP/1.1\r\n", 0},
      {"HTTP/1.1 2000 Long\r\n", 0}, {"HTTP/1.1 3000000002 Found\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(read_all({c.line}).status, c.status);
  }
}

TEST(AnswerHeaders, TheFinalBlockAfterAnInterimOneWithFoldedLines) {
  const AnswerHeaders answer =
      read_all({"HTTP/1.1 100 Continue\r\n", "Set-Cookie: early=1\r\n", "\r\n",
                "HTTP/1.1 302 Found\r\n", "Location:  /next \r\n", "set-cookie: a=1;\r\n",
                " Path=/api\r\n", "no colon\r\n", "Set-Cookie: b=2\r\n", "\r\n"});
  EXPECT_TRUE(answer.done);
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(
      answer.headers,
      (Headers{{"Location", "/next"}, {"set-cookie", "a=1; Path=/api"}, {"Set-Cookie", "b=2"}}));
  EXPECT_EQ(set_cookie_values(answer.headers), (std::vector<std::string>{"a=1; Path=/api", "b=2"}));
}

}  // namespace
}  // namespace quendrix::http

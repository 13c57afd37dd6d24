/*
 * Tests follow_redirect, which turns the current PendingRequest, a redirect status and a Location
 * value into the next request, or into nothing when the target cannot be used.
 */
#include <gtest/gtest.h>

#include "http/redirect.h"

namespace quendrix::http {
namespace {

TEST(Redirect, MethodAndBodyFollowTheStatusLikeABrowser) {
  struct Case {
    int status;
    Method from;
    Method to;
    bool keeps_body;
  };
  // 301 and 302 turn POST into GET, and 303 turns even PUT into GET, each dropping the body.
  // Otherwise method and body carry over. Headers are copied, and the relative Location resolves
  // against the current URL.
  const Case cases[] = {
      {301, Method::Post, Method::Get, false}, {302, Method::Post, Method::Get, false},
      {303, Method::Put, Method::Get, false},  {301, Method::Put, Method::Put, true},
      {307, Method::Post, Method::Post, true}, {308, Method::Delete, Method::Delete, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    PendingRequest current{
        c.from, parse_url("http://h/a").value(), {{"X-A", "1"}}, std::string("body")};
    auto next = follow_redirect(current, c.status, "/b?q=1");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->method, c.to);
    EXPECT_EQ(next->url.full, "http://h/b?q=1");
    EXPECT_EQ(next->body.has_value(), c.keeps_body);
    EXPECT_EQ(next->headers, (Headers{{"X-A", "1"}}));
  }
}

TEST(Redirect, UnusableTargetsAreErrors) {
  const PendingRequest current{Method::Get, parse_url("https://h/a").value(), {}, std::nullopt};
  // From an https page, a downgrade to http, a non-http scheme, a file URL or an unparsable URL
  // each yield no next request.
  for (const char* location : {"http://h/b", "ftp://h/b", "file:///etc/passwd", "http://[::1"}) {
    SCOPED_TRACE(location);
    EXPECT_FALSE(follow_redirect(current, 302, location).has_value());
  }
}

}  // namespace
}  // namespace quendrix::http

/*
 * Checks QUENDRIX_TRY and QUENDRIX_TRY_MAP. Probe counts how often the wrapped expression runs and
 * records whether the code after the macro ran: plain hands a WireError on unchanged, and mapped
 * turns it into a UserError through describe. check, boxed and unboxed chain both macros over
 * unique_ptr values, unique_ptr errors and a void result.
 */
#include "expected/try.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class WireError { Closed, TimedOut };
struct UserError {
  std::string text;
};

UserError describe(WireError error) {
  return {error == WireError::Closed ? "the session is closed" : "no answer in time"};
}

// Counts how often the expression is evaluated and whether the code after the
// helper ran.
struct Probe {
  int evaluations = 0;
  bool went_on = false;

  std::expected<int, WireError> read(std::expected<int, WireError> given) {
    ++evaluations;
    return given;
  }
  std::expected<int, WireError> plain(std::expected<int, WireError> given) {
    // For 21 the macro yields 21 and the method returns 42; for an error it returns before went_on
    // is set.
    const int value = QUENDRIX_TRY(read(given));
    went_on = true;
    return value * 2;
  }
  std::expected<int, UserError> mapped(std::expected<int, WireError> given) {
    const int value = QUENDRIX_TRY_MAP(describe, read(given));
    went_on = true;
    return value * 2;
  }
};

TEST(Try, AValueComesOutOnceAndTheFunctionGoesOn) {
  Probe plain;
  EXPECT_EQ(plain.plain(21), 42);
  Probe mapped;
  EXPECT_EQ(mapped.mapped(21), 42);
  for (const Probe* probe : {&plain, &mapped}) {
    EXPECT_EQ(probe->evaluations, 1);
    EXPECT_TRUE(probe->went_on);
  }
}

TEST(Try, AnErrorReturnsAtOnceAsItIsOrMapped) {
  const struct {
    WireError error;
    const char* text;
  } cases[] = {{WireError::Closed, "the session is closed"},
               {WireError::TimedOut, "no answer in time"}};
  for (const auto& c : cases) {
    Probe plain;
    const auto handed_on = plain.plain(std::unexpected(c.error));
    ASSERT_FALSE(handed_on);
    EXPECT_EQ(handed_on.error(), c.error);
    EXPECT_FALSE(plain.went_on);

    Probe mapped;
    const auto translated = mapped.mapped(std::unexpected(c.error));
    ASSERT_FALSE(translated);
    EXPECT_EQ(translated.error().text, c.text);
    EXPECT_FALSE(mapped.went_on);
    // The expression runs once even when it fails, so the two fresh probes sum to exactly 2.
    EXPECT_EQ(plain.evaluations + mapped.evaluations, 2);
  }
}

// Move-only values and errors pass through, and void results are statements.
std::expected<void, std::unique_ptr<int>> check(bool ok) {
  if (ok) return {};
  return std::unexpected(std::make_unique<int>(7));
}

std::expected<std::unique_ptr<int>, std::unique_ptr<int>> boxed(bool ok) {
  QUENDRIX_TRY(check(ok));
  return QUENDRIX_TRY(
      std::expected<std::unique_ptr<int>, std::unique_ptr<int>>(std::make_unique<int>(3)));
}

std::expected<int, std::string> unboxed(bool ok) {
  // The lambda takes the error by value, which works because the macro moves the error out of the
  // result.
  const auto value =
      QUENDRIX_TRY_MAP([](std::unique_ptr<int> e) { return std::to_string(*e); }, boxed(ok));
  return *value;
}

TEST(Try, MoveOnlyValuesAndErrorsAndVoidResultsPassThrough) {
  EXPECT_EQ(unboxed(true), 3);
  // check(false) returns a unique_ptr holding 7, boxed hands it on unchanged, and the lambda turns
  // it into "7".
  EXPECT_EQ(unboxed(false), std::unexpected(std::string("7")));
}

}  // namespace

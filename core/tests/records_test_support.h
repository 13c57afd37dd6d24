/*
 * Shared helpers for the record tests: parse records a test failure on bad text and returns a
 * default JsonValue, and error_of gives the error text or "no error".
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core_error.h"
#include "json/json_parse.h"

namespace quendrix::testing::records {

inline JsonValue parse(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JsonValue{};
}

template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "no error" : result.error().text();
}

}  // namespace quendrix::testing::records

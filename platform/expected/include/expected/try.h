#pragma once

#include <expected>
#include <utility>

// The value of a std::expected expression; when it holds an error, returns
// that error from the enclosing function instead. For expected<void, E> it is
// a statement. (g++ 12 has no and_then on std::expected.)
//
//   const Config config = QUENDRIX_TRY(load_config(path));
//   QUENDRIX_TRY(save_config(config, path));
#define QUENDRIX_TRY(...) QUENDRIX_TRY_MAP(, __VA_ARGS__)

// The same where a boundary changes the error's kind: returns map(error).
// map is a function name or a lambda without top-level commas.
//
//   const auto id = QUENDRIX_TRY_MAP(to_core_error, client.next_order_id());
#define QUENDRIX_TRY_MAP(map, ...)                                          \
  __extension__({                                                           \
    auto quendrix_try_result_ = (__VA_ARGS__);                              \
    if (!quendrix_try_result_) {                                            \
      return std::unexpected(map(std::move(quendrix_try_result_).error())); \
    }                                                                       \
    *std::move(quendrix_try_result_);                                       \
  })

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tws/wire_format.h"

namespace quendrix::tws {

// FieldReader with a sticky first error: after a failed read every further
// read gives a default value, and the decoder checks ok() once at the end.
// Keeps the long field walks of the decoders readable.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view payload) : reader_(payload) {}

  bool ok() const { return !error_; }
  const std::optional<TwsError>& error() const { return error_; }
  bool at_end() const { return reader_.at_end(); }

  std::string text() { return take(reader_.text(), std::string{}); }
  void skip(std::size_t count = 1) {
    if (ok()) {
      if (auto r = reader_.skip(count); !r) error_ = r.error();
    }
  }
  std::int32_t int32() { return take(reader_.int32(), 0); }
  std::int64_t int64() { return take(reader_.int64(), std::int64_t{0}); }
  bool boolean() { return take(reader_.boolean(), false); }
  double number() { return take(reader_.number(), 0.0); }
  std::optional<double> optional_number() {
    return take(reader_.optional_number(), std::optional<double>{});
  }
  double quantity() { return take(reader_.quantity(), 0.0); }

  // A repeat count: refused when negative or larger than the bytes left,
  // since every repeated group takes at least one byte.
  std::size_t count(std::string_view what);

 private:
  template <class T, class D>
  T take(TwsResult<T> result, D fallback) {
    if (!ok()) return T(fallback);
    if (!result) {
      error_ = result.error();
      return T(fallback);
    }
    return std::move(*result);
  }

  FieldReader reader_;
  std::optional<TwsError> error_;
};

}  // namespace quendrix::tws

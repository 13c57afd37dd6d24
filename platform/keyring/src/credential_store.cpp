/*
 * Builds the StoreError values that backends report and the text users are shown for them. It also
 * holds the name and secret checks that backends run before touching a store. Each factory fills
 * only the fields its kind uses, through make, and leaves the rest empty. Because of that, the
 * defaulted operator== sees two errors built from the same inputs as equal.
 */
#include "keyring/credential_store.h"

#include <string>

#include "expected/try.h"
#include "text/utf8.h"

namespace quendrix::keyring {

namespace {

// Sets kind, detail and attribute; limit and matches keep their defaults unless the caller assigns
// them afterwards.
StoreError make(StoreErrorKind kind, std::string detail = {}, std::string attribute = {}) {
  StoreError error;
  error.kind = kind;
  error.detail = std::move(detail);
  error.attribute = std::move(attribute);
  return error;
}

}  // namespace

StoreError StoreError::platform_failure(std::string system_text) {
  return make(StoreErrorKind::PlatformFailure, std::move(system_text));
}

StoreError StoreError::no_storage_access(std::string system_text) {
  return make(StoreErrorKind::NoStorageAccess, std::move(system_text));
}

StoreError StoreError::no_entry() { return make(StoreErrorKind::NoEntry); }

StoreError StoreError::bad_encoding() { return make(StoreErrorKind::BadEncoding); }

StoreError StoreError::too_long(std::string attribute, std::size_t limit) {
  auto error = make(StoreErrorKind::TooLong, {}, std::move(attribute));
  error.limit = limit;
  return error;
}

StoreError StoreError::invalid(std::string attribute, std::string reason) {
  return make(StoreErrorKind::Invalid, std::move(reason), std::move(attribute));
}

StoreError StoreError::ambiguous(std::vector<std::string> matches) {
  auto error = make(StoreErrorKind::Ambiguous);
  error.matches = std::move(matches);
  return error;
}

// Whole seconds print in s and anything else in ms: 5000 gives "5 s", 2500 gives "2500 ms". The
// phrase becomes detail, which text() shows after the same prefix as NoStorageAccess.
StoreError StoreError::no_answer(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  const std::string span =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return make(StoreErrorKind::NoAnswer, "the credential store did not answer within " + span);
}

namespace {

// Joins the items with ", " inside brackets: {"a", "b"} gives "[a, b]", and an empty list gives
// "[]".
std::string bracketed_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + "]";
}

}  // namespace

// Every enumerator returns inside the switch. The final return is reached only for a kind value
// outside the enumeration, and then shows detail alone.
std::string StoreError::text() const {
  switch (kind) {
    case StoreErrorKind::PlatformFailure:
      return "Platform secure storage failure: " + detail;
    case StoreErrorKind::NoStorageAccess:
    case StoreErrorKind::NoAnswer:
      return "Couldn't access platform secure storage: " + detail;
    case StoreErrorKind::NoEntry:
      return "No matching entry found in secure storage";
    case StoreErrorKind::BadEncoding:
      return "Data is not UTF-8 encoded";
    case StoreErrorKind::TooLong:
      return "Attribute '" + attribute + "' is longer than platform limit of " +
             std::to_string(limit) + " chars";
    case StoreErrorKind::Invalid:
      return "Attribute " + attribute + " is invalid: " + detail;
    case StoreErrorKind::Ambiguous:
      return "Entry is matched by " + std::to_string(matches.size()) +
             " credentials: " + bracketed_list(matches);
  }
  return detail;
}

namespace {

// UTF-8 is checked first, so a value that fails both checks reports "not UTF-8 text". NUL is valid
// UTF-8, which is why it needs the second check.
StoreResult<void> check_name(std::string_view attribute, std::string_view value) {
  if (!text::is_valid_utf8(value)) {
    return std::unexpected(StoreError::invalid(std::string(attribute), "not UTF-8 text"));
  }
  if (value.find('\0') != std::string_view::npos) {
    return std::unexpected(StoreError::invalid(std::string(attribute), "contains a NUL character"));
  }
  return {};
}

}  // namespace

// The service name is checked before the entry, and the entry is reported under the attribute name
// "user".
StoreResult<void> check_entry(std::string_view service, std::string_view entry) {
  QUENDRIX_TRY(check_name("service", service));
  return check_name("user", entry);
}

// Only the encoding is checked, so a secret may hold NUL bytes while names may not.
StoreResult<void> check_secret(std::string_view secret) {
  if (!text::is_valid_utf8(secret)) {
    return std::unexpected(StoreError::invalid("secret", "not UTF-8 text"));
  }
  return {};
}

}  // namespace quendrix::keyring

/*
 * Maps JSON objects and arrays onto C++ records described by a table of fields, each bound to a
 * member and a rule. field<> turns a member pointer and a rule into two plain function pointers:
 * one for a parsed JsonValue and one for a live JsonTextReader. RecordDef sorts the table by key
 * once. The two read_record overloads walk an object by key or an array by position and call those
 * pointers, and the entry points at the end wrap a rule in a try block and turn its error text
 * into a CoreError::json result.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core_error.h"
#include "json/field_rules.h"
#include "json/json_text_reader.h"
#include "json/json_value.h"
#include "json/read_error.h"

namespace quendrix {

// A record is described once: its name and its fields in order, each with a
// key, a field rule and whether it may be missing. Objects are read by key
// (unlisted keys skipped), arrays by position.

enum class Presence {
  Optional,
  Required,         // missing from an object or an array fails
  RequiredInArray,  // missing from an array fails; a missing key reads as absent
};

// One row of a record's table. read_record calls whichever pointer matches its input without a
// null check, so both must be set; field<> fills both.
template <class R>
struct FieldDef {
  std::string_view key;
  Presence presence = Presence::Optional;
  // The value is passed non-const, so a rule may modify it; error receives the message when the
  // rule returns false.
  bool (*from_value)(R& record, JsonValue& value, std::string& error) = nullptr;
  bool (*from_text)(R& record, JsonTextReader& reader) = nullptr;
};

namespace record_detail {
// Recovers the record type from a pointer to member: for &Order::account, Record is Order.
template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Record = C;
};
}  // namespace record_detail

// field<&Order::account, opt_text>("account")
template <auto Member, auto Rule>
constexpr auto field(std::string_view key, Presence presence = Presence::Optional) {
  using R = typename record_detail::MemberOf<decltype(Member)>::Record;
  // Member and Rule are template arguments, so neither lambda captures anything and both convert
  // to the plain function pointers FieldDef holds. A rule is therefore called as Rule(value,
  // member, error) or as Rule(reader, member).
  return FieldDef<R>{
      key, presence,
      [](R& record, JsonValue& value, std::string& error) {
        return Rule(value, record.*Member, error);
      },
      [](R& record, JsonTextReader& reader) { return Rule(reader, record.*Member); }};
}

template <class R>
class RecordDef {
 public:
  // The field array is bound by reference with its size deduced. fields_ is a span over that array
  // and not a copy, so the array must outlive this definition.
  template <std::size_t N>
  RecordDef(std::string_view name, const FieldDef<R> (&fields)[N])
      : expectation_("struct " + std::string(name)),
        with_elements_(fmt::format("struct {} with {} elements", name, N)),
        fields_(fields) {
    // Bit i of the seen mask in read_record stands for field i, which is why at most 64 fields
    // fit.
    static_assert(N <= 64, "fields seen are tracked in one 64-bit mask");
    by_key_.resize(N);
    for (std::size_t i = 0; i < N; ++i) by_key_[i] = i;
    // by_key holds indexes rather than fields, so the declared order still drives arrays. Keys
    // "qty", "id" give by_key [1, 0], compared as bytes.
    std::sort(by_key_.begin(), by_key_.end(),
              [&](std::size_t a, std::size_t b) { return fields[a].key < fields[b].key; });
  }

  const std::string& expectation() const { return expectation_; }
  const std::string& with_elements() const { return with_elements_; }
  std::span<const FieldDef<R>> fields() const { return fields_; }
  // Field indexes in ascending byte order of their keys.
  const std::vector<std::size_t>& by_key() const { return by_key_; }

  // A linear search for an exact key that returns fields().size() when the key is not listed,
  // which read_record tests for; the first field with that key wins.
  std::size_t index_of(std::string_view key) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].key == key) return i;
    }
    return fields_.size();
  }

 private:
  std::string expectation_;
  std::string with_elements_;
  std::span<const FieldDef<R>> fields_;
  std::vector<std::size_t> by_key_;
};

// Each record type defines its description (in the .cpp of its reader) and
// declares the specialisation where it is used.
template <class R>
const RecordDef<R>& record_def();

template <class R>
bool read_record(JsonValue& value, R& out, std::string& error);
template <class R>
bool read_record(JsonTextReader& reader, R& out);

// Nested record: null reads as absent.
template <class R>
struct OptRecordRule {
  using Value = std::optional<R>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    // Null is the only value taken as absent; anything else must read as the record, and a failed
    // read leaves out holding the partly filled record.
    return read_record(value, out.emplace(), error);
  }
  bool operator()(JsonTextReader& reader, Value& out) const {
    if (reader.peek() == JsonTextReader::Token::Null) {
      out.reset();
      return reader.read_null();
    }
    return read_record(reader, out.emplace());
  }
};

// An array of records; null and other values fail ("a sequence"). A null
// element fails with the record's own expectation.
template <class R>
struct RecordListRule {
  using Value = std::vector<R>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const {
    if (!value.is_array()) {
      error = invalid_type(describe_json_value(value), "a sequence");
      return false;
    }
    auto& elements = value.get_ref<JsonValue::array_t&>();
    // out is cleared first, and each element is read into a freshly appended record. The first
    // failing element stops the loop with its own error, leaving earlier records in out.
    out.clear();
    out.reserve(elements.size());
    for (JsonValue& element : elements) {
      if (!read_record(element, out.emplace_back(), error)) return false;
    }
    return true;
  }
  bool operator()(JsonTextReader& reader, Value& out) const {
    // The type is checked before begin_array so a non-array is named by fail_invalid_type, with
    // its scalar consumed, instead of failing as "expected an array".
    if (reader.peek() != JsonTextReader::Token::Array) {
      return fail_invalid_type(reader, "a sequence");
    }
    if (!reader.begin_array()) return false;
    out.clear();
    bool first = true;
    bool more = false;
    while (reader.next_element(first, more) && more) {
      if (!read_record(reader, out.emplace_back())) return false;
    }
    return !reader.failed();
  }
};

// As RecordListRule, but null reads as absent.
template <class R>
struct OptRecordListRule {
  using Value = std::optional<std::vector<R>>;
  bool operator()(JsonValue& value, Value& out, std::string& error) const {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    // Delegates once null is ruled out, so every other value gets the list rule's checks and
    // messages.
    return RecordListRule<R>{}(value, out.emplace(), error);
  }
  bool operator()(JsonTextReader& reader, Value& out) const {
    if (reader.peek() == JsonTextReader::Token::Null) {
      out.reset();
      return reader.read_null();
    }
    return RecordListRule<R>{}(reader, out.emplace());
  }
};

template <class R>
inline constexpr OptRecordRule<R> opt_record{};
template <class R>
inline constexpr RecordListRule<R> record_list{};
template <class R>
inline constexpr OptRecordListRule<R> opt_record_list{};

// Reads an already parsed tree. An object there holds one member per key, so duplicates cannot
// show up, and unlisted keys are ignored. For an array, the element at position i feeds field i.
template <class R>
bool read_record(JsonValue& value, R& out, std::string& error) {
  const RecordDef<R>& def = record_def<R>();
  const auto fields = def.fields();
  if (value.is_object()) {
    // Members iterate in ascending key order, so one merge walk matches them.
    const auto& by_key = def.by_key();
    std::uint64_t seen = 0;
    std::size_t k = 0;
    for (auto& [key, member] : value.get_ref<JsonValue::object_t&>()) {
      const std::string_view name(key);
      while (k < by_key.size() && fields[by_key[k]].key < name) ++k;
      // Once every listed key is behind, the remaining members are all unlisted, so the walk
      // stops. Example with listed a and c and members a, b, c: a matches and k moves to c; b
      // sorts before c and is skipped; c matches.
      if (k == by_key.size()) break;
      const std::size_t index = by_key[k];
      if (fields[index].key != name) continue;
      if (!fields[index].from_value(out, member, error)) return false;
      seen |= std::uint64_t{1} << index;
      ++k;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Only Required is checked for objects, so a missing RequiredInArray field leaves its member
      // as it was in out.
      if (fields[i].presence == Presence::Required && (seen & (std::uint64_t{1} << i)) == 0) {
        error = missing_field(fields[i].key);
        return false;
      }
    }
    return true;
  }
  if (value.is_array()) {
    auto& elements = value.get_ref<JsonValue::array_t&>();
    // Elements are read up to the number of fields before the length is checked, so a too-long
    // array runs the first field rules and then fails.
    const std::size_t count = std::min(elements.size(), fields.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (!fields[i].from_value(out, elements[i], error)) return false;
    }
    if (elements.size() > fields.size()) {
      error = invalid_length(elements.size(), "fewer elements in array");
      return false;
    }
    for (std::size_t i = count; i < fields.size(); ++i) {
      // A short array fails on the first missing field that is not Optional. With three fields
      // where only the last is Optional, [1, 2] passes; [1] fails with length 1 and "struct <name>
      // with 3 elements".
      if (fields[i].presence != Presence::Optional) {
        error = invalid_length(elements.size(), def.with_elements());
        return false;
      }
    }
    return true;
  }
  error = invalid_type(describe_json_value(value), def.expectation());
  return false;
}

// Reads straight from text. Members arrive in text order and can repeat, so each key is looked up
// with index_of. A listed key seen twice fails, while unlisted keys are skipped whole, repeats
// included.
template <class R>
bool read_record(JsonTextReader& reader, R& out) {
  const RecordDef<R>& def = record_def<R>();
  const auto fields = def.fields();
  using Token = JsonTextReader::Token;
  const Token token = reader.peek();
  if (token == Token::Object) {
    if (!reader.begin_object()) return false;
    std::uint64_t seen = 0;
    bool first = true;
    bool more = false;
    std::string_view key;
    std::string scratch;
    while (reader.next_key(first, more, key, scratch) && more) {
      const std::size_t index = def.index_of(key);
      if (index == fields.size()) {
        if (!reader.skip_value()) return false;
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      // The error is recorded at pos_, just past the colon that follows the repeated key.
      if (seen & bit) return reader.fail(duplicate_field(fields[index].key));
      seen |= bit;
      if (!fields[index].from_text(out, reader)) return false;
    }
    // next_key's false return ends the loop on failure as well as at the close, so failure is
    // checked again before the missing-field pass.
    if (reader.failed()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].presence == Presence::Required && (seen & (std::uint64_t{1} << i)) == 0) {
        return reader.fail(missing_field(fields[i].key));
      }
    }
    return true;
  }
  if (token == Token::Array) {
    if (!reader.begin_array()) return false;
    std::size_t count = 0;
    bool first = true;
    bool more = false;
    while (reader.next_element(first, more) && more) {
      // An extra element fails as soon as it begins, before it is read, with the error pointing at
      // its first byte.
      if (count == fields.size()) return reader.fail_at(reader.offset() + 1, "trailing characters");
      if (!fields[count].from_text(out, reader)) return false;
      ++count;
    }
    if (reader.failed()) return false;
    for (std::size_t i = count; i < fields.size(); ++i) {
      if (fields[i].presence != Presence::Optional) {
        return reader.fail(invalid_length(count, def.with_elements()));
      }
    }
    return true;
  }
  return fail_invalid_type(reader, def.expectation());
}

// Entry points: whole values in, a record or a reading error out; never a
// partial result, never an exception.

namespace record_detail {
inline CoreError unexpected_failure(const std::exception& e) { return CoreError::json(e.what()); }

template <class T, class Rule>
Result<T> read_with_rule(JsonValue& value, const Rule& rule) {
  try {
    T out{};
    std::string error;
    if (!rule(value, out, error)) return std::unexpected(CoreError::json(std::move(error)));
    return out;
  } catch (const std::exception& e) {
    return std::unexpected(unexpected_failure(e));
  } catch (...) {
    return std::unexpected(CoreError::json("unknown failure while reading JSON"));
  }
}

template <class T, class Rule>
Result<T> read_text_with_rule(std::string_view text, const Rule& rule) {
  try {
    JsonTextReader reader(text);
    T out{};
    // finish runs only after the rule succeeds, so text after the value fails the whole read;
    // either way the reader's first error, with line and column, is returned.
    if (!rule(reader, out) || !reader.finish()) {
      return std::unexpected(CoreError::json(reader.error()));
    }
    return out;
  } catch (const std::exception& e) {
    return std::unexpected(unexpected_failure(e));
  } catch (...) {
    return std::unexpected(CoreError::json("unknown failure while reading JSON"));
  }
}

template <class R>
struct RecordRule {
  bool operator()(JsonValue& value, R& out, std::string& error) const {
    return read_record(value, out, error);
  }
  bool operator()(JsonTextReader& reader, R& out) const { return read_record(reader, out); }
};
}  // namespace record_detail

template <class R>
Result<R> record_from_json(JsonValue value) {
  // The tree is taken by value because the rules need a non-const JsonValue; they then work on
  // this function's own value.
  return record_detail::read_with_rule<R>(value, record_detail::RecordRule<R>{});
}

// Null gives an absent record.
template <class R>
Result<std::optional<R>> optional_record_from_json(JsonValue value) {
  return record_detail::read_with_rule<std::optional<R>>(value, opt_record<R>);
}

template <class R>
Result<std::vector<R>> records_from_json(JsonValue value) {
  return record_detail::read_with_rule<std::vector<R>>(value, record_list<R>);
}

// Straight from text: a repeated listed key fails, nothing may follow the value.
template <class R>
Result<R> record_from_text(std::string_view text) {
  return record_detail::read_text_with_rule<R>(text, record_detail::RecordRule<R>{});
}

template <class R>
Result<std::vector<R>> records_from_text(std::string_view text) {
  return record_detail::read_text_with_rule<std::vector<R>>(text, record_list<R>);
}

// One field rule applied to a whole value or text, for callers outside records.
template <auto Rule>
Result<typename decltype(Rule)::Value> read_field(JsonValue value) {
  // decltype(Rule)::Value names the result type, so any rule object with a Value alias and the two
  // call forms works here, opt_record<R> for one.
  return record_detail::read_with_rule<typename decltype(Rule)::Value>(value, Rule);
}

template <auto Rule>
Result<typename decltype(Rule)::Value> read_field_text(std::string_view text) {
  // Same as read_field but through a reader, so the finish check rejects anything after the value.
  return record_detail::read_text_with_rule<typename decltype(Rule)::Value>(text, Rule);
}

}  // namespace quendrix

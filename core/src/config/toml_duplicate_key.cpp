/*
 * Rewrites the TOML reader's messages about a key defined twice as one message naming the key and
 * the table that holds it. duplicate_key_message maps the reader's line and column to a byte
 * offset. It runs KeyScanner up to that offset to collect each header and key/value key with its
 * table, then walks those statements from the last one backwards. A header is checked by reparsing
 * the text before it with the TOML library (header_clash). A plain key clashes at its last
 * segment, or for a dotted-key message at the segment the reader pointed to.
 */
#include "config/toml_duplicate_key.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include "config/toml_library.h"

#include "text/utf8.h"

namespace quendrix {
namespace {

// One key as written: a table header or the key of a key/value pair.
struct KeyStatement {
  bool header = false;
  std::size_t start = 0;             // offset of '[' or of the first segment
  std::vector<std::string> context;  // table the key is defined in
  std::vector<std::string> segments;
  // Byte offset of each segment, parallel to segments; a dotted-key message is matched against
  // these to find which part clashed.
  std::vector<std::size_t> segment_offsets;
};

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Just enough of TOML to know, for every key up to a given offset, which
// table it is defined in. It runs only over text the reader already accepted.
class KeyScanner {
 public:
  KeyScanner(std::string_view doc, std::size_t limit) : doc_(doc), limit_(limit) {}

  // Statements come out in document order; each header replaces the current table, which the
  // following key/value keys record as context. Scanning stops at the first thing it cannot
  // follow, and statements_ is moved out, so scan is meant to run once.
  std::vector<KeyStatement> scan() {
    std::vector<std::string> table;
    while (skip_blank_lines_and_comments() && pos_ <= limit_) {
      if (peek() == '[') {
        KeyStatement statement{true, pos_, {}, {}, {}};
        ++pos_;
        // A [[name]] header is read like [name]; the closing brackets and anything else on the
        // line are passed over by skip_to_line_end.
        if (peek() == '[') ++pos_;
        if (!read_key(statement)) break;
        table = statement.segments;
        statements_.push_back(std::move(statement));
        skip_to_line_end();
        continue;
      }
      if (!key_value(table)) break;
    }
    return std::move(statements_);
  }

 private:
  char peek() const { return pos_ < doc_.size() ? doc_[pos_] : '\0'; }
  bool at_end() const { return pos_ >= doc_.size(); }

  void skip_spaces() {
    while (!at_end() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  void skip_to_line_end() {
    while (!at_end() && peek() != '\n') ++pos_;
  }
  bool skip_blank_lines_and_comments() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '#') {
        skip_to_line_end();
      } else {
        return true;
      }
    }
    return false;
  }

  bool key_value(const std::vector<std::string>& table) {
    KeyStatement statement{false, pos_, table, {}, {}};
    if (!read_key(statement) || peek() != '=') return false;
    ++pos_;
    // Keys inside an inline-table value belong to the table this key names: for x.y = { z = 1 }
    // under [t], z is recorded with context t, x, y.
    std::vector<std::string> value_table = table;
    value_table.insert(value_table.end(), statement.segments.begin(), statement.segments.end());
    statements_.push_back(std::move(statement));
    skip_spaces();
    return value(value_table);
  }

  // Dotted key; stops after trailing blanks.
  bool read_key(KeyStatement& statement) {
    for (;;) {
      skip_spaces();
      // Recorded after leading blanks, so the offset points at the segment's first character or
      // its opening quote.
      statement.segment_offsets.push_back(pos_);
      std::string segment;
      if (peek() == '"' || peek() == '\'') {
        if (!quoted(segment)) return false;
      } else {
        const std::size_t begin = pos_;
        while (!at_end() && is_bare_key_char(peek())) ++pos_;
        if (pos_ == begin) return false;
        segment.assign(doc_.substr(begin, pos_ - begin));
      }
      statement.segments.push_back(std::move(segment));
      skip_spaces();
      if (peek() != '.') return true;
      ++pos_;
    }
  }

  // A single-line basic or literal string; escapes are decoded.
  bool quoted(std::string& out) {
    const char quote = peek();
    ++pos_;
    while (!at_end() && peek() != quote) {
      if (quote == '"' && peek() == '\\') {
        ++pos_;
        if (!escape(out)) return false;
        continue;
      }
      out.push_back(peek());
      ++pos_;
    }
    if (at_end()) return false;
    ++pos_;
    return true;
  }

  bool escape(std::string& out) {
    const char c = peek();
    ++pos_;
    switch (c) {
      case 'b':
        out.push_back('\b');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case 'u':
        return unicode_escape(4, out);
      case 'U':
        return unicode_escape(8, out);
      default:
        return false;
    }
  }

  bool unicode_escape(std::size_t digits, std::string& out) {
    if (pos_ + digits > doc_.size()) return false;
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const char c = doc_[pos_ + i];
      const int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
      if (d < 0) return false;
      cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    pos_ += digits;
    text::append_utf8(out, static_cast<char32_t>(cp));
    return true;
  }

  bool multi_line_string(std::string_view delimiter) {
    pos_ += 3;
    while (!at_end()) {
      // In a basic multi-line string a backslash skips the byte after it, so an escaped quote
      // cannot close the string.
      if (delimiter[0] == '"' && peek() == '\\') {
        pos_ += 2;
        continue;
      }
      if (doc_.substr(pos_, 3) == delimiter) {
        pos_ += 3;
        // up to two quotes may stand right before the closing delimiter
        while (!at_end() && peek() == delimiter[0]) ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  bool skip_inside_brackets() {
    for (;;) {
      // Blank lines, comments and separating commas may stand anywhere between array elements;
      // false only at the end of text.
      if (!skip_blank_lines_and_comments()) return false;
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      return true;
    }
  }

  bool value(const std::vector<std::string>& table) {
    // A value starting past the error offset is not read, which ends the scan there.
    if (pos_ > limit_) return false;
    const std::string_view rest = doc_.substr(pos_);
    if (rest.starts_with("\"\"\"")) return multi_line_string("\"\"\"");
    if (rest.starts_with("'''")) return multi_line_string("'''");
    if (peek() == '"' || peek() == '\'') {
      std::string ignored;
      return quoted(ignored);
    }
    if (peek() == '[') {
      ++pos_;
      for (;;) {
        if (!skip_inside_brackets()) return false;
        if (peek() == ']') {
          ++pos_;
          return true;
        }
        // Elements keep the key's table, so inline tables inside an array under key k in table t
        // record their keys with context t, k.
        if (!value(table)) return false;
      }
    }
    if (peek() == '{') {
      ++pos_;
      for (;;) {
        skip_spaces();
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        if (peek() == '}') {
          ++pos_;
          return true;
        }
        if (pos_ > limit_ || !key_value(table)) return false;
      }
    }
    // Any other value (number, boolean, date) is taken as the run of bytes up to a blank, line
    // end, separator, closing bracket or comment; an empty run fails.
    const std::size_t begin = pos_;
    while (!at_end() && std::string_view(" \t\r\n,]}#").find(peek()) == std::string_view::npos) {
      ++pos_;
    }
    return pos_ > begin;
  }

  std::string_view doc_;
  std::size_t limit_;
  std::size_t pos_ = 0;
  std::vector<KeyStatement> statements_;
};

std::size_t offset_of(std::string_view doc, TextPosition at) {
  std::size_t pos = 0;
  for (std::uint32_t line = 1; line < at.line && pos < doc.size(); ++pos) {
    if (doc[pos] == '\n') ++line;
  }
  for (std::uint32_t column = 1; column < at.column && pos < doc.size() && doc[pos] != '\n';
       ++column) {
    const std::size_t length = text::utf8_sequence_length(doc, pos);
    pos += length == 0 ? 1 : length;
  }
  return pos;
}

// Which segment of a header clashes with what the document defined before it:
// the first one that names something other than a table that can be extended,
// else the last one when it already exists. None when nothing clashes.
std::optional<std::size_t> header_clash(std::string_view doc, const KeyStatement& header) {
  toml::table before;
  try {
    // Only the text before the header is parsed, so whatever is found was defined earlier; if that
    // text does not parse, no clash is claimed.
    before = toml::parse(doc.substr(0, header.start));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const toml::table* table = &before;
  for (std::size_t i = 0; i < header.segments.size(); ++i) {
    const toml::node* node = table->get(header.segments[i]);
    if (!node) return std::nullopt;
    if (i + 1 == header.segments.size()) return i;
    // Only a standard table can be descended into; an inline table cannot be extended by a header.
    if (const auto* child = node->as_table(); child && !child->is_inline()) {
      table = child;
    } else if (const auto* array = node->as_array();
               array && array->is_array_of_tables() && !array->empty()) {
      // A header below an array of tables extends its last element, as [fruit.info] does after
      // [[fruit]].
      table = array->back().as_table();
    } else {
      // A value, a plain or empty array, or an inline table cannot hold the next segment, so this
      // segment is the clash.
      return i;
    }
  }
  return std::nullopt;
}

// The table is the context plus the segments before the clash. Example: key a.b.c under [server]
// with clash 1 gives "duplicate key `b` in table `server.a`".
std::string format_duplicate(const KeyStatement& statement, std::size_t clash) {
  std::vector<std::string> table = statement.context;
  table.insert(table.end(), statement.segments.begin(), statement.segments.begin() + clash);
  const std::string& key = statement.segments[clash];
  if (table.empty()) return fmt::format("duplicate key `{}` in document root", key);
  std::string name;
  for (const auto& segment : table) {
    if (!name.empty()) name.push_back('.');
    name += segment;
  }
  return fmt::format("duplicate key `{}` in table `{}`", key, name);
}

}  // namespace

std::optional<std::string> duplicate_key_message(std::string_view reader_message,
                                                 std::string_view document, TextPosition at) {
  // "Error while parsing key-value pair: cannot redefine ..."
  if (reader_message.starts_with("Error while parsing ")) {
    // Drops the "Error while parsing ...: " prefix so the checks below see the reader's own
    // wording.
    const std::size_t colon = reader_message.find(": ");
    if (colon != std::string_view::npos) reader_message.remove_prefix(colon + 2);
  }
  const bool redefinition = reader_message.starts_with("cannot redefine existing");
  const bool inline_insert = reader_message.starts_with("cannot insert '") &&
                             reader_message.ends_with("into existing inline table");
  if (!redefinition && !inline_insert) return std::nullopt;

  // The scan reads only up to the error, so the last statements found are the ones nearest it.
  const std::size_t offset = offset_of(document, at);
  const std::vector<KeyStatement> statements = KeyScanner(document, offset).scan();
  if (statements.empty()) return std::nullopt;

  // These wordings come from a header (an inline-table insert is reported at one), so key/value
  // statements are skipped for them.
  const bool header_message = inline_insert || reader_message.ends_with("as table") ||
                              reader_message.ends_with("as array-of-tables");
  const bool dotted_message = reader_message.ends_with("as dotted key-value pair");

  for (auto it = statements.rbegin(); it != statements.rend(); ++it) {
    if (it->start > offset || (header_message && !it->header)) continue;
    if (it->header) {
      // A clash in a header's parents is reported after the header line, so
      // the header that clashes may not be the last one seen.
      if (auto clash = header_clash(document, *it)) return format_duplicate(*it, *clash);
      continue;
    }
    std::size_t clash = it->segments.size() - 1;
    // Picks the segment that starts exactly at the reader's position; when none does, the last
    // segment stays.
    if (dotted_message) {
      for (std::size_t i = 0; i < it->segment_offsets.size(); ++i) {
        if (it->segment_offsets[i] == offset) clash = i;
      }
    }
    return format_duplicate(*it, clash);
  }
  return std::nullopt;
}

}  // namespace quendrix

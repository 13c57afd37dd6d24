/*
 * Turns a parsed toml++ table into a Config by walking fixed field tables, one per record type.
 * Each entry pairs a key name and a required flag with a reader that stores the converted value
 * into the record. read_record is the one engine: it accepts a record as a table, with keys
 * visited in source order, as an array taken positionally in field order, or as a date-time
 * holding no keys, and then reports the first required field never seen. Scalars go through store
 * with read_text, read_i32 and the like; nested records and the hotkey array go through
 * read_broker, read_account, read_tui and read_hotkeys. Each error carries the key path built by
 * child_path.
 */
#include "config/config_from_toml.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "expected/try.h"

namespace quendrix {
namespace {

using KeyPath = std::vector<std::string>;
using Done = TomlRead<void>;

// Copies the parent path and appends one key, so each nested read gets its own path and the
// caller's path is left unchanged.
KeyPath child_path(const KeyPath& path, std::string key) {
  KeyPath child = path;
  child.push_back(std::move(key));
  return child;
}

// toml++ keeps table keys sorted; the schema reads them as written.
std::vector<std::pair<const toml::key*, const toml::node*>> entries_in_file_order(
    const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(&key, &node);
  const auto begin_of = [](const auto& entry) {
    const toml::source_position at = entry.first->source().begin.line != 0
                                         ? entry.first->source().begin
                                         : entry.second->source().begin;
    return std::pair{at.line, at.column};
  };
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& a, const auto& b) { return begin_of(a) < begin_of(b); });
  return entries;
}

// One schema entry: the key, whether its absence is an error, and a plain function pointer (the
// lambdas below capture nothing, so they convert) that reads the node into the record.
template <class Record>
struct TomlField {
  std::string_view name;
  bool required;
  Done (*read)(const toml::node& node, Record& record, const KeyPath& path);
};

// Texts for error messages: expected is used when the node has the wrong kind, and expected_length
// when the array form ends before a required field.
struct RecordNames {
  std::string_view expected;         // "struct BrokerConfig"
  std::string_view expected_length;  // "struct BrokerConfig with 6 elements"
};

// Stores a scalar read into one field of a record.
template <auto Reader, class T>
Done store(const toml::node& node, T& field, const KeyPath& path) {
  // Assignment happens only after the reader succeeds, so a failed read leaves the field as it
  // was.
  field = QUENDRIX_TRY(Reader(node, path));
  return {};
}

// A record may be a table, an array of its values in field order, or a
// date-time, which counts as a table holding none of its keys.
template <class Record>
TomlRead<Record> read_record(const toml::node& node, std::span<const TomlField<Record>> fields,
                             RecordNames names, const KeyPath& path, bool is_root = false) {
  // Starts from the default member values, so absent fields keep the defaults from config.h, e.g.
  // refresh_ms 100.
  Record record;
  if (const auto* array = node.as_array()) {
    // Positional form: element i goes to field i, and elements past the field count are ignored.
    // For a broker given as ["dxtrade"], i = 1 finds no element, base_url is required, and the
    // error reads invalid length 1, expected struct BrokerConfig with 6 elements.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < array->size()) {
        QUENDRIX_TRY(
            fields[i].read(*array->get(i), record, child_path(path, std::string(fields[i].name))));
      } else if (fields[i].required) {
        return std::unexpected(value_error(
            node, fmt::format("invalid length {}, expected {}", i, names.expected_length), path));
      }
    }
    return record;
  }

  // seen[i] records that field i was supplied by the table; the array form above never uses it.
  std::vector<bool> seen(fields.size(), false);
  if (const auto* table = node.as_table()) {
    for (const auto& [key, value] : entries_in_file_order(*table)) {
      const auto field = std::find_if(fields.begin(), fields.end(),
                                      [&](const auto& f) { return f.name == key->str(); });
      // Unknown keys are skipped without error.
      if (field == fields.end()) continue;
      // Keys are read in file order and the first failing value ends the whole read, so the
      // earliest bad key in the file is the one reported.
      QUENDRIX_TRY(field->read(*value, record, child_path(path, std::string(key->str()))));
      seen[static_cast<std::size_t>(field - fields.begin())] = true;
    }
  } else if (!node.is_date() && !node.is_time() && !node.is_date_time()) {
    return std::unexpected(invalid_type(node, names.expected, path));
  }

  // Required fields are checked in schema order only after every key has been read, so a record
  // that lacks base_url and also holds a bad value reports the bad value.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      TomlReadError error{fmt::format("missing field `{}`", fields[i].name), std::nullopt, path};
      // A missing key at the root is reported with its message and path but no line and column.
      if (!is_root) error.position = position_of(node);
      return std::unexpected(std::move(error));
    }
  }
  return record;
}

// ---- broker kind ----

std::string unknown_variant(std::string_view text) {
  return fmt::format("unknown variant `{}`, expected `dxtrade` or `ibkr`", text);
}

// Names a value's kind for the error text; any node type not listed is reported as datetime.
std::string_view kind_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    default:
      return "datetime";
  }
}

// A string, or a one-key table naming the kind with an empty table or array.
TomlRead<BrokerType> read_broker_type(const toml::node& node, const KeyPath& path) {
  // Every error here points at the whole broker_type node, not at an inner key.
  const auto fail = [&](std::string message) {
    return std::unexpected(value_error(node, std::move(message), path));
  };
  if (const auto* text = node.as_string()) {
    if (auto type = broker_type_from_text(text->get())) return *type;
    return fail(unknown_variant(text->get()));
  }
  const auto* table = node.as_table();
  if (!table) return fail("wanted string or table");
  // Enum form, e.g. broker_type = { ibkr = {} }: the table must hold exactly one key, and that is
  // checked before the key's text.
  if (table->empty()) return fail("wanted exactly 1 element, found 0 elements");
  if (table->size() > 1) return fail("wanted exactly 1 element, more than 1 element");

  const auto first = table->begin();  // its entries live in the iterator
  const auto& [key, value] = *first;
  // The lone key must be a known kind, and its value must be an empty table or an empty array. So
  // { ibkr = [] } also gives Ibkr, while { ibkr = 1 } fails with expected table, found integer.
  const auto type = broker_type_from_text(key.str());
  if (!type) return fail(unknown_variant(key.str()));
  if (const auto* inner = value.as_table()) {
    if (!inner->empty()) return fail("expected empty table");
  } else if (const auto* inner_array = value.as_array()) {
    if (!inner_array->empty()) return fail("expected empty array");
  } else {
    return fail(fmt::format("expected table, found {}", kind_name(value)));
  }
  return *type;
}

// ---- records ----

template <class Record>
using Fields = std::span<const TomlField<Record>>;

// Entry order is also the positional order of the array form, so broker_type is element 0 and
// base_url element 1. The six entries match the length text passed by read_broker, and only
// base_url is required.
constexpr TomlField<BrokerConfig> kBrokerFields[] = {
    {"broker_type", false,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_broker_type>(n, r.broker_type, p);
     }},
    {"base_url", true,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.base_url, p);
     }},
    {"gateway_address", false,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.gateway_address, p);
     }},
    {"client_id", false,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_i32>(n, r.client_id, p);
     }},
    {"username", false,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.username, p);
     }},
    {"password", false,
     [](const toml::node& n, BrokerConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.password, p);
     }},
};

constexpr TomlField<AccountConfig> kAccountFields[] = {
    {"id", false,
     [](const toml::node& n, AccountConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.id, p);
     }},
    {"allow_live", false,
     [](const toml::node& n, AccountConfig& r, const KeyPath& p) {
       return store<read_flag>(n, r.allow_live, p);
     }},
};

constexpr TomlField<TuiConfig> kTuiFields[] = {
    {"refresh_ms", false,
     [](const toml::node& n, TuiConfig& r, const KeyPath& p) {
       return store<read_u64>(n, r.refresh_ms, p);
     }},
    {"debug_log", false,
     [](const toml::node& n, TuiConfig& r, const KeyPath& p) {
       return store<read_text>(n, r.debug_log, p);
     }},
};

// key and action are required, so a binding that lacks either fails with that binding's index in
// its path.
constexpr TomlField<HotkeyBinding> kHotkeyFields[] = {
    {"key", true,
     [](const toml::node& n, HotkeyBinding& r, const KeyPath& p) {
       return store<read_text>(n, r.key, p);
     }},
    {"action", true,
     [](const toml::node& n, HotkeyBinding& r, const KeyPath& p) {
       return store<read_text>(n, r.action, p);
     }},
    {"quantity", false,
     [](const toml::node& n, HotkeyBinding& r, const KeyPath& p) {
       return store<read_f64>(n, r.quantity, p);
     }},
    {"price_offset", false,
     [](const toml::node& n, HotkeyBinding& r, const KeyPath& p) {
       return store<read_f64>(n, r.price_offset, p);
     }},
};

TomlRead<BrokerConfig> read_broker(const toml::node& node, const KeyPath& path) {
  return read_record<BrokerConfig>(node, Fields<BrokerConfig>(kBrokerFields),
                                   {"struct BrokerConfig", "struct BrokerConfig with 6 elements"},
                                   path);
}

TomlRead<AccountConfig> read_account(const toml::node& node, const KeyPath& path) {
  return read_record<AccountConfig>(
      node, Fields<AccountConfig>(kAccountFields),
      {"struct AccountConfig", "struct AccountConfig with 2 elements"}, path);
}

TomlRead<TuiConfig> read_tui(const toml::node& node, const KeyPath& path) {
  return read_record<TuiConfig>(node, Fields<TuiConfig>(kTuiFields),
                                {"struct TuiConfig", "struct TuiConfig with 2 elements"}, path);
}

// Only an array is accepted. Each element is read as its own record with its index as the path
// segment, and the first failing element ends the read. A present but empty array gives no
// bindings and so replaces default_hotkeys.
TomlRead<std::vector<HotkeyBinding>> read_hotkeys(const toml::node& node, const KeyPath& path) {
  const auto* array = node.as_array();
  if (!array) return std::unexpected(invalid_type(node, "a sequence", path));
  std::vector<HotkeyBinding> bindings;
  bindings.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    bindings.push_back(QUENDRIX_TRY(
        read_record<HotkeyBinding>(*array->get(i), Fields<HotkeyBinding>(kHotkeyFields),
                                   {"struct HotkeyBinding", "struct HotkeyBinding with 4 elements"},
                                   child_path(path, std::to_string(i)))));
  }
  return bindings;
}

// Only broker is required at the root: a document without it fails with missing field `broker`.
constexpr TomlField<Config> kConfigFields[] = {
    {"broker", true,
     [](const toml::node& n, Config& r, const KeyPath& p) {
       return store<read_broker>(n, r.broker, p);
     }},
    {"account", false,
     [](const toml::node& n, Config& r, const KeyPath& p) {
       return store<read_account>(n, r.account, p);
     }},
    {"tui", false,
     [](const toml::node& n, Config& r, const KeyPath& p) { return store<read_tui>(n, r.tui, p); }},
    {"hotkeys", false,
     [](const toml::node& n, Config& r, const KeyPath& p) {
       return store<read_hotkeys>(n, r.hotkeys, p);
     }},
    {"theme", false,
     [](const toml::node& n, Config& r, const KeyPath& p) {
       return store<read_text>(n, r.theme, p);
     }},
};

}  // namespace

// The root is a table, so the array branch of read_record is never taken, which is why both name
// texts are just struct Config. It starts with an empty path and sets is_root.
TomlRead<Config> config_from_toml(const toml::table& root) {
  return read_record<Config>(root, Fields<Config>(kConfigFields),
                             {"struct Config", "struct Config"}, {}, /*is_root=*/true);
}

}  // namespace quendrix

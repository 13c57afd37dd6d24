#include "dxtrade/push/dispatch_envelope.h"

#include <optional>
#include <string_view>
#include <utility>

#include "dxtrade/json_to_text.h"
#include "dxtrade/push/pushed_order_completion.h"
#include "json/json_parse.h"
#include "json/json_text_reader.h"
#include "records/instrument_json.h"
#include "records/order_json.h"
#include "records/position_json.h"
#include "records/wire_records_json.h"

namespace quendrix::dxtrade {
namespace {

// What a body reader gets: the envelope, whose body it reads straight from
// its text, and the envelope account. No message means "unhandled".
struct Incoming {
  const WsEnvelope& envelope;
  std::string account;
  const PushTrace& trace;
};

using BodyReader = std::optional<WsMessage> (*)(const Incoming&);

// The elements of the array `text` holds, counted by skipping over them; 0
// when it is no sound array (the reading that follows says why).
std::size_t element_count(std::string_view text) {
  JsonTextReader reader(text);
  if (reader.peek() != JsonTextReader::Token::Array || !reader.begin_array()) return 0;
  std::size_t count = 0;
  bool first = true;
  bool more = false;
  while (reader.next_element(first, more) && more) {
    if (!reader.skip_value()) return 0;
    ++count;
  }
  return count;
}

// As record_list, its room taken once for all elements.
template <class R>
struct ReservedListRule {
  using Value = std::vector<R>;
  std::size_t count = 0;
  bool operator()(JsonTextReader& reader, Value& out) const {
    out.reserve(count);
    return record_list<R>(reader, out);
  }
};

// A list body read straight into records. A list grown by doubling holds up
// to twice the room its records need, three times while it moves: for a
// large ORDERS body that is more than the frame and its records together.
template <class R>
Result<std::vector<R>> records_of_body(std::string_view body) {
  return record_detail::read_text_with_rule<std::vector<R>>(
      body, ReservedListRule<R>{element_count(body)});
}

template <class T>
std::optional<T> read_or_trace(const Incoming& in, Result<T> result) {
  if (result) return std::move(*result);
  in.trace.line("[ws] Failed to parse {} body: {}", in.envelope.type, result.error().text());
  return std::nullopt;
}

// The body as a tree, built only where one is needed (unhandled messages and
// traces); null if it does not parse as one.
JsonValue body_tree(std::string_view body) {
  auto tree = parse_json(body);
  return tree ? std::move(*tree) : JsonValue{};
}

void trace_raw_body(const Incoming& in) {
  if (in.trace.on()) {
    in.trace.line("[ws] {} raw body: {}", in.envelope.type,
                  compact_json(body_tree(in.envelope.body)));
  }
}

std::vector<Quote> quotes_with_symbol(std::vector<QuoteWire> wires) {
  std::vector<Quote> quotes;
  quotes.reserve(wires.size());
  for (QuoteWire& wire : wires) {
    if (!wire.symbol) continue;
    quotes.push_back(Quote{.bid = wire.bid,
                           .ask = wire.ask,
                           .last = wire.markPrice,
                           .time = wire.date,
                           .symbol = std::move(*wire.symbol)});
  }
  return quotes;
}

std::vector<Quote> trades_with_symbol(std::vector<TradeWire> wires) {
  std::vector<Quote> quotes;
  quotes.reserve(wires.size());
  for (TradeWire& wire : wires) {
    if (!wire.symbol) continue;
    quotes.push_back(
        Quote{.last = wire.last, .time = wire.time, .symbol = std::move(*wire.symbol)});
  }
  return quotes;
}

std::optional<WsMessage> read_accounts(const Incoming& in) {
  auto body = read_or_trace(in, record_from_text<AccountsBody>(in.envelope.body));
  if (!body) return std::nullopt;
  return WsMessage::Accounts{std::move(body->availableAccounts), std::move(body->currentAccount)};
}

// The last "accountId" member of an object body, read as ACCOUNTS reads an
// account's id (a number is its compact JSON text); else empty. Nothing
// here fails.
std::string switched_account(std::string_view body) {
  JsonTextReader reader(body);
  if (reader.peek() != JsonTextReader::Token::Object || !reader.begin_object()) return {};
  std::string account_id;
  bool first = true;
  bool more = false;
  std::string_view key;
  std::string scratch;
  while (reader.next_key(first, more, key, scratch) && more) {
    if (key != "accountId") {
      if (!reader.skip_value()) return {};
      continue;
    }
    JsonValue value;
    if (!reader.read_value(value)) return {};
    account_id = json_to_text(value);
  }
  return account_id;
}

std::optional<WsMessage> read_account_switched(const Incoming& in) {
  std::string account_id = switched_account(in.envelope.body);
  in.trace.line("[ws] ACCOUNT_SWITCHED to {}", account_id);
  return WsMessage::AccountSwitched{std::move(account_id)};
}

std::optional<WsMessage> read_account_metrics(const Incoming& in) {
  auto body = read_or_trace(in, record_from_text<AccountMetricsBody>(in.envelope.body));
  if (!body || !body->allMetrics) return std::nullopt;
  return WsMessage::AccountMetrics{std::move(*body->allMetrics), in.account};
}

std::optional<WsMessage> read_orders(const Incoming& in) {
  trace_raw_body(in);
  auto orders = read_or_trace(in, records_of_body<Order>(in.envelope.body));
  if (!orders) return std::nullopt;
  for (Order& order : *orders) complete_pushed_order(order, in.account);
  return WsMessage::Orders{in.account, std::move(*orders)};
}

std::optional<WsMessage> read_positions(const Incoming& in) {
  trace_raw_body(in);
  auto positions = read_or_trace(in, records_of_body<Position>(in.envelope.body));
  if (!positions) return std::nullopt;
  return WsMessage::Positions{in.account, std::move(*positions)};
}

std::optional<WsMessage> read_quotes(const Incoming& in) {
  auto wires = read_or_trace(in, records_of_body<QuoteWire>(in.envelope.body));
  if (!wires) return std::nullopt;
  return WsMessage::Quotes{quotes_with_symbol(std::move(*wires))};
}

std::optional<WsMessage> read_trades(const Incoming& in) {
  auto wires = read_or_trace(in, records_of_body<TradeWire>(in.envelope.body));
  if (!wires) return std::nullopt;
  return WsMessage::Trades{trades_with_symbol(std::move(*wires))};
}

// Read in full so that a malformed body is still refused, but no summary
// figure reaches the quotes.
std::optional<WsMessage> read_summaries(const Incoming& in) {
  if (!read_or_trace(in, records_of_body<SummaryWire>(in.envelope.body))) return std::nullopt;
  return WsMessage::Summaries{};
}

std::optional<WsMessage> read_short_locate_destinations(const Incoming& in) {
  auto body = read_or_trace(in, record_from_text<ShortLocateDestinationsBody>(in.envelope.body));
  if (!body) return std::nullopt;
  return WsMessage::ShortLocateDestinations{std::move(body->destinationCodes)};
}

std::optional<WsMessage> read_instruments(const Incoming& in) {
  auto instruments = read_or_trace(in, records_of_body<Instrument>(in.envelope.body));
  if (!instruments) return std::nullopt;
  return WsMessage::Instruments{std::move(*instruments)};
}

struct Route {
  std::string_view type;
  BodyReader read;
};

constexpr Route kRoutes[] = {
    {"ACCOUNTS", read_accounts},
    {"ACCOUNT_SWITCHED", read_account_switched},
    {"ACCOUNT_METRICS", read_account_metrics},
    {"ORDERS", read_orders},
    {"POSITIONS", read_positions},
    {"QUOTE", read_quotes},
    {"TRADE", read_trades},
    {"SUMMARY", read_summaries},
    {"SHORT_LOCATE_DESTINATIONS", read_short_locate_destinations},
    {"INSTRUMENTS", read_instruments},
};

BodyReader reader_for(std::string_view type) {
  for (const Route& route : kRoutes) {
    if (route.type == type) return route.read;
  }
  return nullptr;
}

}  // namespace

WsMessage dispatch_envelope(WsEnvelope envelope, const PushTrace& trace) {
  if (const BodyReader read = reader_for(envelope.type)) {
    const Incoming in{envelope, json_to_text(envelope.accountId), trace};
    if (auto message = read(in)) return std::move(*message);
  }
  return WsMessage::Unhandled{std::move(envelope.type), body_tree(envelope.body)};
}

}  // namespace quendrix::dxtrade

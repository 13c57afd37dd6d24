#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/json_value.h"
#include "records/account.h"
#include "records/instrument.h"
#include "records/order.h"
#include "records/position.h"
#include "records/quote.h"
#include "records/wire_records.h"

namespace quendrix::dxtrade {

inline constexpr std::string_view kNullBody = "null";

// One push message as the platform sends it. The body stays the JSON text it
// came as, read straight into records: a large body never becomes a tree.
struct WsEnvelope {
  std::string type;
  JsonValue accountId;  // null when the push has none
  // One sound JSON value, kNullBody when the push has none; it points into
  // the frame's text and lives no longer.
  std::string_view body = kNullBody;

  friend bool operator==(const WsEnvelope&, const WsEnvelope&) = default;
};

// One typed push message; owns its payload.
struct WsMessage {
  struct Accounts {
    std::vector<DxTradeAccount> accounts;
    std::optional<DxTradeAccount> current;
    friend bool operator==(const Accounts&, const Accounts&) = default;
  };
  struct AccountSwitched {
    std::string account_id;
    friend bool operator==(const AccountSwitched&, const AccountSwitched&) = default;
  };
  struct AccountMetrics {
    quendrix::AccountMetrics metrics;
    std::string account_id;
    friend bool operator==(const AccountMetrics&, const AccountMetrics&) = default;
  };
  struct Orders {
    std::string account_id;
    std::vector<Order> orders;
    friend bool operator==(const Orders&, const Orders&) = default;
  };
  struct Positions {
    std::string account_id;
    std::vector<Position> positions;
    friend bool operator==(const Positions&, const Positions&) = default;
  };
  struct Instruments {
    std::vector<Instrument> instruments;
    friend bool operator==(const Instruments&, const Instruments&) = default;
  };
  struct Quotes {
    std::vector<Quote> quotes;
    friend bool operator==(const Quotes&, const Quotes&) = default;
  };
  struct Trades {
    std::vector<Quote> quotes;
    friend bool operator==(const Trades&, const Trades&) = default;
  };
  // Always empty: summaries never change a quote.
  struct Summaries {
    std::vector<Quote> quotes;
    friend bool operator==(const Summaries&, const Summaries&) = default;
  };
  struct ShortLocateDestinations {
    std::vector<std::string> codes;
    friend bool operator==(const ShortLocateDestinations&,
                           const ShortLocateDestinations&) = default;
  };
  // A type outside the known ones, or a body that did not read.
  struct Unhandled {
    std::string type;
    JsonValue body;
    friend bool operator==(const Unhandled&, const Unhandled&) = default;
  };

  using Payload =
      std::variant<Accounts, AccountSwitched, AccountMetrics, Orders, Positions, Instruments,
                   Quotes, Trades, Summaries, ShortLocateDestinations, Unhandled>;

  template <class M>
  requires std::is_constructible_v<Payload, M&&> &&
      (!std::is_same_v<std::remove_cvref_t<M>, WsMessage>)WsMessage(M&& message)
      : payload(std::forward<M>(message)) {}

  Payload payload;

  friend bool operator==(const WsMessage&, const WsMessage&) = default;
};

}  // namespace quendrix::dxtrade

#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core_error.h"
#include "records/account.h"
#include "records/instrument.h"
#include "records/order.h"
#include "records/position.h"
#include "records/quote.h"

namespace quendrix {

// One change to the trading state, produced by an adapter (or the refresh
// key) and applied by AppState::apply. An event owns its payload.
struct StateEvent {
  struct Accounts {
    std::vector<AccountInfo> accounts;
    std::optional<AccountInfo> current;
  };
  // account_id is empty when the broker's message named no account.
  struct AccountSwitched {
    std::string account_id;
  };
  struct AccountMetrics {
    quendrix::AccountMetrics metrics;
    std::string account_id;
  };
  struct Orders {
    std::string account_id;
    std::vector<Order> orders;
  };
  struct Positions {
    std::string account_id;
    std::vector<Position> positions;
  };
  struct Instruments {
    std::vector<Instrument> instruments;
  };
  struct PriceUpdate {
    Quote quote;
  };
  struct ShortLocateDestinations {
    std::vector<std::string> codes;
  };
  // A push read waited without data; changes nothing.
  struct Tick {};
  // The platform the adapter talks to (TWS) lost its own link to the
  // broker's servers, or has it back: while it is lost, orders sent may go
  // nowhere. `notice` is the platform's words.
  struct PlatformLink {
    bool up = false;
    // Back, but what the platform streamed meanwhile is lost.
    bool data_lost = false;
    std::string notice;
  };

  // The adapter ended the session as a refused connect ends: what the
  // platform made current may not be traded on. Nothing follows it.
  struct SessionRefused {
    CoreError error;
  };

  using Payload =
      std::variant<Accounts, AccountSwitched, AccountMetrics, Orders, Positions, Instruments,
                   PriceUpdate, ShortLocateDestinations, Tick, PlatformLink, SessionRefused>;

  template <class E>
  requires std::is_constructible_v<Payload, E&&> &&
      (!std::is_same_v<std::remove_cvref_t<E>, StateEvent>)StateEvent(E&& event)
      : payload(std::forward<E>(event)) {}

  Payload payload;
};

}  // namespace quendrix

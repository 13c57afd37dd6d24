#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/broker.h"
#include "dxtrade/broker/trading_account.h"
#include "dxtrade/push/subscribed_symbols.h"
#include "dxtrade/session/cookie_jar.h"
#include "dxtrade/session/guarded.h"
#include "dxtrade/session/request_headers.h"
#include "http/http_agent.h"

namespace quendrix::dxtrade {

// What a successful connect learned; moved into the session record.
struct SessionFields {
  std::string base_url;
  std::string csrf_token;
  std::string tracking_id;
  http::Agent agent;
  CookieJar cookies;
  // Shared with the push reader, which keeps it up to date.
  std::shared_ptr<TradingAccount> account;
  // Whether the lookups and subscriptions write their debug lines.
  bool debug_traces = false;
  // Shared with the push reader, which never lets their quotes fold away.
  std::shared_ptr<SubscribedSymbols> subscribed = std::make_shared<SubscribedSymbols>();
};

// The dxTrade session after login and the Broker operations over its REST
// calls. Only set_account changes it; `cookies` has a lock, never held
// across a request except by set_account, across the whole switch. Orders,
// cancels and closes go out only when the account they name is the one
// `account` says is current, and none while it says why not.
class DxTradeBroker final : public Broker {
 public:
  explicit DxTradeBroker(SessionFields fields);

  Result<std::string> place_order(std::string_view account_id, std::string_view symbol,
                                  std::string_view side, std::string_view order_type,
                                  double quantity, std::optional<double> limit_price,
                                  std::string_view tif,
                                  std::optional<std::string_view> position_effect,
                                  std::optional<std::string_view> instrument_id) override;
  Result<std::string> cancel_order(std::string_view account_id, std::string_view order_id) override;
  Result<std::string> close_position(std::string_view account_id, std::string_view position_id,
                                     std::string_view symbol) override;
  Result<std::vector<SymbolSuggestion>> search_symbols(std::string_view query) override;
  Result<Instrument> get_instrument(std::string_view symbol) override;
  Result<void> set_account(std::string_view account_id) override;
  Result<void> subscribe_quotes(const std::vector<std::string>& symbols) override;
  Result<std::vector<Position>> positions(ListDeadline deadline) override;
  Result<std::vector<Order>> open_orders(ListDeadline deadline) override;
  // The platform pushes positions and orders; it has no call that lists them.
  bool lists_positions_and_orders() const override { return false; }
  std::string name() const override;
  Result<void> request_order_history(std::int64_t from_ms, std::int64_t to_ms) override;
  void disconnect() override;

  // The 16 REST headers of a request to `url`, built under the cookies lock.
  HeaderList build_headers(std::string_view url);

  // Copies for the caller (tests, traces).
  Result<std::string> trading_account() const { return account_->current(); }
  CookieJar cookies() { return cookies_.copy(); }
  const std::string& tracking_id() const { return tracking_id_; }
  const std::string& csrf_token() const { return csrf_token_; }

 private:
  // One REST exchange whose answer text, read by the adapter, is the result.
  Result<std::string> exchange_text(http::Method method, std::string url,
                                    std::optional<std::string> body);
  // An order, cancel or close: sent once, never again by itself.
  struct Trade {
    std::string_view what;   // "order", "cancel", "close"
    std::string_view table;  // where its outcome shows
  };
  // One exchange that the platform acts on: sent at most once, and when its
  // answer is lost after it went out, the error says the outcome is unknown.
  // Its answer text is shown to the user, so it is masked like every error.
  Result<std::string> trade_exchange(Trade trade, http::Method method, std::string url,
                                     std::optional<std::string> body);

  const std::string base_url_;
  const std::string csrf_token_;
  const std::string tracking_id_;
  http::Agent agent_;
  Guarded<CookieJar> cookies_;
  const std::shared_ptr<TradingAccount> account_;
  const bool debug_traces_;
  const std::shared_ptr<SubscribedSymbols> subscribed_;
};

}  // namespace quendrix::dxtrade

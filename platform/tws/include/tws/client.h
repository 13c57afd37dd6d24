#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tws/account_data.h"
#include "tws/connect_options.h"
#include "tws/contract.h"
#include "tws/messages.h"
#include "tws/order.h"
#include "tws/stream.h"
#include "tws/tws_error.h"

namespace quendrix::tws {

namespace detail {
class Connection;
}

// One TWS API session. Held through shared handles (ClientHandle); when the
// last handle goes, the socket is shut down, the reader thread is joined and
// every stream and waiter of the session ends at once with Closed. So does a
// link found dead: quiet for the quiet spell, then silent past a time check
// (ConnectOptions).
// Every member may be called from any thread.
class Client {
 public:
  explicit Client(std::shared_ptr<detail::Connection> connection);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // The server version negotiated at connect.
  int server_version() const;
  // False once the session has ended (the peer closed it or it failed).
  bool is_open() const;
  // TWS's connection time text from the handshake.
  std::string connection_time() const;

  // Hands out request ids, one per call. No request id is ever an order id
  // of this session, so an order's notice never reaches a request's stream
  // and a request's never the order updates. Fails once the ids are used up.
  TwsResult<std::int32_t> next_request_id();
  // Hands out order ids, one per call, upward from TWS's nextValidId; fails
  // when TWS gave no positive id or the ids are used up.
  TwsResult<std::int32_t> next_order_id();

  // reqManagedAccts: the account ids in TWS's order (its text cut at every
  // comma, nothing dropped). An empty list when no answer comes in `wait`.
  TwsResult<std::vector<std::string>> managed_accounts(
      std::chrono::milliseconds wait = std::chrono::milliseconds(5'000));

  // reqPositions: rows until positionEnd (Finished). One read at a time: a
  // second caller waits until `wait_until` for the running one (Timeout).
  // A read after another first waits for TWS to answer reqCurrentTime, so
  // no row of an earlier answer (its late rest, or updates sent before TWS
  // read its cancel) reaches a later read.
  // More than `max_rows` rows fail the read. Dropping the stream sends
  // cancelPositions.
  TwsResult<Stream<PositionRow>> positions(std::chrono::steady_clock::time_point wait_until =
                                               std::chrono::steady_clock::time_point::max(),
                                           std::size_t max_rows = static_cast<std::size_t>(-1));

  // reqAccountSummary with a new request id: rows until accountSummaryEnd
  // (Finished) or an error for the request (Failed). Dropping the stream
  // sends cancelAccountSummary.
  TwsResult<Stream<AccountSummaryRow>> account_summary(std::string_view group,
                                                       std::string_view tags);

  // reqAllOpenOrders: openOrder and orderStatus messages until openOrderEnd.
  TwsResult<Stream<OpenOrdersReply>> all_open_orders();

  // A local subscription to every order message of the session and to TWS's
  // notices about its link to IB's servers (is_link_notice); sends nothing.
  // With `orders_from`, order messages are taken only once it is set (link
  // notices always), so reads made before then are not copied into it.
  // Read it with poll(). After the session ends poll() gives nothing.
  TwsResult<Stream<OrderUpdate>> order_updates(
      std::shared_ptr<const std::atomic<bool>> orders_from = nullptr);

  // reqPnL for an account (request id from next_request_id()). Refused
  // below server version 127. Dropping the stream sends cancelPnL.
  TwsResult<Stream<PnlUpdate>> pnl(std::int32_t request_id, std::string_view account,
                                   std::string_view model_code);

  // placeOrder: returns once the request is written; answers come on the
  // order-update subscription.
  TwsResult<void> place_order(std::int32_t order_id, const Contract& contract, const Order& order);

  // placeOrder with the next order id, taken only once the request is
  // checked, so a refused order uses up no id. Gives that id. `on_id` gets
  // it before the request is written, so whatever TWS answers for the order
  // finds it already known.
  TwsResult<std::int32_t> place_new_order(const Contract& contract, const Order& order,
                                          const std::function<void(std::int32_t)>& on_id = nullptr);

  // cancelOrder: returns the stream of the messages carrying this order id
  // (copies; the order-update subscription still gets them).
  TwsResult<Stream<CancelReply>> cancel_order(std::int32_t order_id,
                                              std::string_view manual_cancel_time);

  // reqMatchingSymbols: waits for the one answer. An empty list when the
  // session ends before it. Refused below server version 108.
  TwsResult<std::vector<ContractDescription>> matching_symbols(std::string_view pattern);
  // The same request as a stream of its one answer, read with
  // matching_symbols_answer: the caller may let go of the client meanwhile,
  // so the session's end ends the wait.
  TwsResult<Stream<std::vector<ContractDescription>>> symbol_samples(std::string_view pattern);

  // reqContractDetails: every contractDetails until contractDetailsEnd.
  TwsResult<std::vector<ContractDetails>> contract_details(const Contract& contract);
  // The same request as a stream, read with contract_details_answer.
  TwsResult<Stream<ContractDetails>> contract_details_replies(const Contract& contract);

 private:
  std::shared_ptr<detail::Connection> connection_;
};

using ClientHandle = std::shared_ptr<Client>;

// The answer of symbol_samples within `bound`: the descriptions, an empty
// list when the session ended first, a Timeout error when nothing came.
TwsResult<std::vector<ContractDescription>> matching_symbols_answer(
    Stream<std::vector<ContractDescription>>& stream, std::chrono::milliseconds bound);
// The answer of contract_details_replies within `bound`.
TwsResult<std::vector<ContractDetails>> contract_details_answer(Stream<ContractDetails>& stream,
                                                                std::chrono::milliseconds bound);

// Connects to TWS or IB Gateway at "host:port", does the handshake, starts
// the API with the client id and waits for nextValidId. Error texts: a refused
// port carries the system's "Connection refused"; a peer that closes during
// the handshake gives "connection reset by TWS during the handshake".
TwsResult<ClientHandle> connect(std::string_view address, std::int32_t client_id,
                                const ConnectOptions& options = {});

}  // namespace quendrix::tws

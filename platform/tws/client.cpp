/*
 * Defines Client and connect so that each call answers without using a connection. The accessors
 * give 0 or an empty string, and every request, connect included, returns a Closed TwsError made
 * by not_ready. The connection pointer is only stored, and it is released with the Client.
 */
#include "tws/client.h"

namespace quendrix::tws {

namespace detail {
// An empty definition; Client only holds the pointer, and no code here reads it.
class Connection {};
}  // namespace detail

namespace {

// One error for every request: kind Closed, a fixed text and 0 in the last field, so callers take
// the same path as after a session ends.
TwsError not_ready() {
  return TwsError{TwsErrorKind::Closed, "the TWS client is not built yet", 0};
}

}  // namespace

// Takes its share of the connection by value and moves it into connection_.
Client::Client(std::shared_ptr<detail::Connection> connection)
    : connection_(std::move(connection)) {}
Client::~Client() = default;

// Gives 0 whatever the connection, as the id getters below do.
int Client::server_version() const { return 0; }
std::string Client::connection_time() const { return {}; }
std::int32_t Client::next_request_id() { return 0; }
std::int32_t Client::next_order_id() { return 0; }

TwsResult<std::vector<std::string>> Client::managed_accounts(std::chrono::milliseconds) {
  return std::unexpected(not_ready());
}
TwsResult<Stream<PositionRow>> Client::positions() { return std::unexpected(not_ready()); }
TwsResult<Stream<AccountSummaryRow>> Client::account_summary(std::string_view, std::string_view) {
  return std::unexpected(not_ready());
}
TwsResult<Stream<OpenOrdersReply>> Client::all_open_orders() {
  return std::unexpected(not_ready());
}
TwsResult<Stream<OrderUpdate>> Client::order_updates() { return std::unexpected(not_ready()); }
TwsResult<Stream<PnlUpdate>> Client::pnl(std::int32_t, std::string_view, std::string_view) {
  return std::unexpected(not_ready());
}
TwsResult<void> Client::place_order(std::int32_t, const Contract&, const Order&) {
  return std::unexpected(not_ready());
}
TwsResult<Stream<CancelReply>> Client::cancel_order(std::int32_t, std::string_view) {
  return std::unexpected(not_ready());
}
TwsResult<std::vector<ContractDescription>> Client::matching_symbols(std::string_view) {
  return std::unexpected(not_ready());
}
TwsResult<std::vector<ContractDetails>> Client::contract_details(const Contract&) {
  return std::unexpected(not_ready());
}

// Address, client id and options are ignored, and no socket is opened.
TwsResult<ClientHandle> connect(std::string_view, std::int32_t, const ConnectOptions&) {
  return std::unexpected(not_ready());
}

}  // namespace quendrix::tws

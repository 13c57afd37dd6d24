/*
 * Turns the connection's incoming messages into typed streams, one per request. Most methods build
 * the request text first, so a request that cannot be written fails before the wire is touched,
 * then give the connection a filter that sees every incoming message and pushes it to, ends, or
 * ignores it for that stream's mailbox. Replies are matched by request id, order id, or, for
 * reqPositions and reqAllOpenOrders which carry none, by the session id -1. Positions reads also
 * take the connection's positions turn and first settle any earlier read. The blocking answers
 * wait on such a stream, with or without a bound.
 */
#include "tws/client.h"

#include <fmt/format.h>

#include "expected/try.h"
#include "tws/connection.h"
#include "tws/error_notice.h"
#include "tws/message_ids.h"
#include "tws/requests.h"

namespace quendrix::tws {

namespace {

using detail::Mailbox;

// The id of TWS's errors for requests that carry none (reqPositions,
// reqAllOpenOrders) and for the session as a whole.
constexpr std::int32_t kNoRequestId = -1;

// The error of a request: a TWS error message that is not a mere notice.
// Connection notices say nothing about the request, whatever id they carry.
template <class T>
bool fail_on_error(const Incoming& message, std::int32_t id, Mailbox<T>& box) {
  // The error must carry this request's id and be neither informational nor a connection notice;
  // returning false lets the caller try the undecodable check next.
  const auto* notice = std::get_if<ErrorNotice>(&message);
  if (!notice || notice->id != id || is_informational_code(notice->code) ||
      is_connection_notice(notice->code)) {
    return false;
  }
  box.end(StreamEnd{StreamEnd::Reason::Failed,
                    fmt::format("TWS error {}: {}", notice->code, notice->message)});
  return true;
}

// A reply of the request's own kind that could not be read.
template <class T>
bool fail_on_undecodable(const Incoming& message, std::optional<std::int32_t> id, Mailbox<T>& box,
                         std::initializer_list<int> kinds) {
  const auto* bad = std::get_if<Undecodable>(&message);
  if (!bad) return false;
  bool ours = false;
  // The unreadable message counts only when its message id is one of the kinds this request's
  // replies arrive as.
  for (const int kind : kinds) ours = ours || bad->message_id == kind;
  // With no id (positions, open orders) any unreadable message of those kinds fails the stream;
  // with an id, only one carrying that id.
  if (!ours || (id && bad->id != id)) return false;
  box.end(StreamEnd{StreamEnd::Reason::Failed, bad->reason});
  return true;
}

StreamEnd finished() { return StreamEnd{StreamEnd::Reason::Finished, "finished"}; }

// A notice for an order (placed here or not): any id but the session's -1
// and this session's request ids.
bool is_order_notice(const ErrorNotice& notice, const detail::SessionIds& ids) {
  // For example id 5 is an order notice unless 5 was handed out as a request id; -1 never is.
  return notice.id >= 0 && !ids.is_request_id(notice.id);
}

bool is_order_message_kind(int message_id) {
  return message_id == in::kOpenOrder || message_id == in::kOrderStatus ||
         message_id == in::kExecDetails || message_id == in::kCommissionReport;
}

// For "DU1,DU2," the pieces are "DU1" (start 0, comma 3) and "DU2" (start 4, comma 7); then start
// is 8, the text's length, so nothing more is added. Empty text gives no accounts.
std::vector<std::string> split_accounts(std::string_view text) {
  std::vector<std::string> accounts;
  if (text.empty()) return accounts;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      // TWS ends the list with a comma; that last empty piece is no account.
      if (start < text.size()) accounts.emplace_back(text.substr(start));
      break;
    }
    accounts.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return accounts;
}

TwsError from_end(const StreamEnd& end) {
  // Failed becomes Server, TimedOut becomes Timeout, and Finished or Closed become Closed; the
  // code stays 0 because the end holds only formatted text.
  const auto kind = end.reason == StreamEnd::Reason::Failed     ? TwsErrorKind::Server
                    : end.reason == StreamEnd::Reason::TimedOut ? TwsErrorKind::Timeout
                                                                : TwsErrorKind::Closed;
  return TwsError{kind, end.text, 0};
}

// The bound of the waits that have none.
constexpr std::chrono::milliseconds kNoBound = std::chrono::milliseconds::max();

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds bound) {
  const auto now = std::chrono::steady_clock::now();
  // now + bound would overflow the clock for kNoBound, so any bound reaching past the clock's last
  // time point gives that time point instead.
  if (bound >= std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::time_point::max() - now)) {
    return std::chrono::steady_clock::time_point::max();
  }
  return now + bound;
}

TwsError no_answer(std::chrono::milliseconds bound) {
  return TwsError{TwsErrorKind::Timeout,
                  fmt::format("TWS sent no answer within {} ms", bound.count()), 0};
}

// How long a distrusted TWS must send no position after confirming a cancel
// before the next read asks again.
constexpr std::chrono::milliseconds kQuietAfterDistrust{250};

TwsError closed_session() { return TwsError{TwsErrorKind::Closed, "the TWS session is closed", 0}; }

// After an earlier positions read, waits until TWS has answered a
// reqCurrentTime sent now: the earlier read's rows all come before it. A
// second one checks that TWS then falls quiet.
TwsResult<void> settle_positions(detail::Connection& connection,
                                 std::chrono::steady_clock::time_point deadline) {
  auto& turn = connection.positions_turn();
  // Nothing to wait for when the turn reports no earlier read to settle.
  if (!turn.must_settle()) return {};
  const auto unconfirmed = [&] {
    if (!connection.is_open()) return closed_session();
    return TwsError{TwsErrorKind::Timeout,
                    "TWS did not confirm the end of the earlier positions read", 0};
  };
  // TWS answers in order, so once this reqCurrentTime is answered every row of the earlier read
  // has arrived.
  const auto marker = QUENDRIX_TRY(connection.send_time_check());
  if (!turn.settle(marker, deadline)) return std::unexpected(unconfirmed());
  // TWS has read the cancel: a row after this answer came unasked, and rows
  // like it would mix into the new read's answer. A TWS that gave cause must
  // fall quiet for a while; any other must stay quiet for a round trip.
  if (turn.distrusted()) {
    // A distrusted TWS must send no row for 250 ms after the marker. If that wait failed with no
    // row seen, the deadline or the session ran out, so the end is unconfirmed rather than a TWS
    // fault.
    if (turn.quiet_after(marker, kQuietAfterDistrust, deadline)) return {};
    if (turn.rows_since(marker) == 0) return std::unexpected(unconfirmed());
  } else {
    // A second time check: any row between the two answers shows TWS still sending, and the turn
    // is marked distrusted so later reads demand the quiet span.
    const auto quiet_marker = QUENDRIX_TRY(connection.send_time_check());
    if (!turn.settle(quiet_marker, deadline)) return std::unexpected(unconfirmed());
    if (turn.rows_between(marker, quiet_marker) == 0) return {};
    turn.distrust();
  }
  return std::unexpected(
      TwsError{TwsErrorKind::Server, "TWS kept sending positions after cancelPositions", 0});
}

}  // namespace

Client::Client(std::shared_ptr<detail::Connection> connection)
    : connection_(std::move(connection)) {}

Client::~Client() {
  // Shutting the connection down ends every open stream with Closed, since streams hold the
  // connection and not this handle.
  if (connection_) connection_->shutdown();
}

int Client::server_version() const { return connection_->server_version(); }
bool Client::is_open() const { return connection_->is_open(); }
std::string Client::connection_time() const { return connection_->connection_time(); }
TwsResult<std::int32_t> Client::next_request_id() { return connection_->ids().next_request_id(); }
TwsResult<std::int32_t> Client::next_order_id() { return connection_->ids().next_order_id(); }

TwsResult<std::vector<std::string>> Client::managed_accounts(std::chrono::milliseconds wait) {
  const auto text = QUENDRIX_TRY(connection_->request_managed_accounts(wait));
  // An absent text gives an empty account list.
  if (!text) return std::vector<std::string>{};
  return split_accounts(*text);
}

TwsResult<Stream<PositionRow>> Client::positions(std::chrono::steady_clock::time_point wait_until,
                                                 std::size_t max_rows) {
  auto request = QUENDRIX_TRY(request::positions());
  // A cancel that cannot be built only leaves the stream with no cancel message on drop.
  auto cancel = request::cancel_positions();
  auto& turn = connection_->positions_turn();
  // A turn not taken means either the session closed or an earlier read still holds it; the first
  // is reported as Closed.
  if (!turn.take(wait_until)) {
    if (!is_open()) return std::unexpected(closed_session());
    return std::unexpected(
        TwsError{TwsErrorKind::Timeout, "an earlier positions read is still running", 0});
  }
  if (auto settled = settle_positions(*connection_, wait_until); !settled) {
    // The turn is given back before returning, or it would stay taken with no stream to release
    // it.
    turn.release();
    return std::unexpected(settled.error());
  }
  auto stream = connection_->open_stream<PositionRow>(
      [max_rows, rows = std::size_t{0}](const Incoming& m, Mailbox<PositionRow>& box) mutable {
        if (const auto* row = std::get_if<PositionRow>(&m)) {
          // Rows are counted over the stream's life: with max_rows 2 the third row ends it with
          // Failed and is not queued.
          if (++rows <= max_rows) {
            box.push(*row);
          } else {
            box.end(StreamEnd{StreamEnd::Reason::Failed,
                              fmt::format("TWS sent more than {} position rows", max_rows)});
          }
        } else if (std::holds_alternative<PositionEnd>(m)) {
          box.end(finished());
        } else if (!fail_on_error(m, kNoRequestId, box)) {
          fail_on_undecodable(m, std::nullopt, box, {in::kPosition});
        }
      },
      std::move(request), cancel ? std::optional(std::move(*cancel)) : std::nullopt,
      // Runs on every drop, a request that could not be written included.
      [&turn](bool finished) { turn.release(finished); });
  return stream;
}

TwsResult<Stream<AccountSummaryRow>> Client::account_summary(std::string_view group,
                                                             std::string_view tags) {
  const auto id = QUENDRIX_TRY(next_request_id());
  auto request = QUENDRIX_TRY(request::account_summary(id, group, tags));
  auto cancel = request::cancel_account_summary(id);
  return connection_->open_stream<AccountSummaryRow>(
      [id](const Incoming& m, Mailbox<AccountSummaryRow>& box) {
        if (const auto* row = std::get_if<AccountSummaryRow>(&m)) {
          // Rows for other request ids are left to their own streams.
          if (row->request_id == id) box.push(*row);
        } else if (const auto* end = std::get_if<AccountSummaryEnd>(&m)) {
          if (end->request_id == id) box.end(finished());
        } else if (!fail_on_error(m, id, box)) {
          fail_on_undecodable(m, id, box, {in::kAccountSummary, in::kAccountSummaryEnd});
        }
      },
      std::move(request), cancel ? std::optional(std::move(*cancel)) : std::nullopt);
}

TwsResult<Stream<OpenOrdersReply>> Client::all_open_orders() {
  auto request = QUENDRIX_TRY(request::all_open_orders());
  return connection_->open_stream<OpenOrdersReply>(
      [ids = &connection_->ids()](const Incoming& m, Mailbox<OpenOrdersReply>& box) {
        if (const auto* order = std::get_if<OpenOrder>(&m))
          box.push(*order);
        else if (const auto* status = std::get_if<OrderStatus>(&m))
          box.push(*status);
        else if (std::holds_alternative<OpenOrderEnd>(m))
          box.end(finished());
        else if (const auto* notice = std::get_if<ErrorNotice>(&m)) {
          // A notice about an order is passed on as a reply; any other notice can only end the
          // stream through a -1 error.
          if (is_order_notice(*notice, *ids))
            box.push(*notice);
          else
            fail_on_error(m, kNoRequestId, box);
        } else {
          fail_on_undecodable(m, std::nullopt, box, {in::kOpenOrder, in::kOrderStatus});
        }
      },
      std::move(request), std::nullopt);
}

TwsResult<Stream<OrderUpdate>> Client::order_updates(
    std::shared_ptr<const std::atomic<bool>> orders_from) {
  // No request is sent and no cancel exists: the stream only listens to what arrives.
  return connection_->open_stream<OrderUpdate>(
      [ids = &connection_->ids(), orders_from = std::move(orders_from)](const Incoming& m,
                                                                        Mailbox<OrderUpdate>& box) {
        const auto* notice = std::get_if<ErrorNotice>(&m);
        // While the flag is false, everything except link notices is dropped; a null flag means
        // nothing is held back.
        if (orders_from && !orders_from->load(std::memory_order_acquire)) {
          if (notice != nullptr && is_link_notice(notice->code)) box.push(*notice);
          return;
        }
        if (const auto* order = std::get_if<OpenOrder>(&m))
          box.push(*order);
        else if (const auto* status = std::get_if<OrderStatus>(&m))
          box.push(*status);
        else if (const auto* exec = std::get_if<ExecDetails>(&m))
          box.push(*exec);
        else if (const auto* report = std::get_if<CommissionReport>(&m))
          box.push(*report);
        else if (notice != nullptr) {
          // Notices naming a request id are left to that request's stream.
          if (is_order_notice(*notice, *ids) || is_link_notice(notice->code)) box.push(*notice);
        } else if (const auto* bad = std::get_if<Undecodable>(&m)) {
          // Unreadable order messages are handed on as items; this filter never ends the stream.
          if (is_order_message_kind(bad->message_id)) {
            box.push(UnreadableMessage{bad->message_id, bad->reason});
          }
        }
      },
      std::nullopt, std::nullopt);
}

TwsResult<Stream<PnlUpdate>> Client::pnl(std::int32_t request_id, std::string_view account,
                                         std::string_view model_code) {
  // request::pnl receives the server version and may refuse the request for it.
  auto request = QUENDRIX_TRY(request::pnl(server_version(), request_id, account, model_code));
  auto cancel = request::cancel_pnl(request_id);
  return connection_->open_stream<PnlUpdate>(
      [request_id](const Incoming& m, Mailbox<PnlUpdate>& box) {
        if (const auto* update = std::get_if<PnlUpdate>(&m)) {
          // pnl has no end marker: the stream lasts until an error, the session's end, or its
          // drop, which sends the cancel.
          if (update->request_id == request_id) box.push(*update);
        } else if (!fail_on_error(m, request_id, box)) {
          fail_on_undecodable(m, request_id, box, {in::kPnl});
        }
      },
      std::move(request), cancel ? std::optional(std::move(*cancel)) : std::nullopt);
}

TwsResult<void> Client::place_order(std::int32_t order_id, const Contract& contract,
                                    const Order& order) {
  // No stream: replies to this order arrive through order_updates.
  return connection_->send(
      QUENDRIX_TRY(request::place_order(server_version(), order_id, contract, order)));
}

TwsResult<std::int32_t> Client::place_new_order(const Contract& contract, const Order& order,
                                                const std::function<void(std::int32_t)>& on_id) {
  // The draft is checked before an id is taken, so a refused order uses up no order id.
  const auto draft = QUENDRIX_TRY(request::place_order_draft(server_version(), contract, order));
  const std::int32_t order_id = QUENDRIX_TRY(next_order_id());
  // on_id runs before the request is written, so the caller knows the id before TWS can answer
  // about it; a failed send still leaves that id used.
  if (on_id) on_id(order_id);
  QUENDRIX_TRY(connection_->send(draft.with_order_id(order_id)));
  return order_id;
}

TwsResult<Stream<CancelReply>> Client::cancel_order(std::int32_t order_id,
                                                    std::string_view manual_cancel_time) {
  auto request =
      QUENDRIX_TRY(request::cancel_order(server_version(), order_id, manual_cancel_time));
  return connection_->open_stream<CancelReply>(
      [order_id](const Incoming& m, Mailbox<CancelReply>& box) {
        // Status, notices and open-order messages for this order id are passed on; the filter
        // never ends this stream.
        if (const auto* status = std::get_if<OrderStatus>(&m)) {
          if (status->order_id == order_id) box.push(*status);
        } else if (const auto* notice = std::get_if<ErrorNotice>(&m)) {
          if (notice->id == order_id) box.push(*notice);
        } else if (const auto* order = std::get_if<OpenOrder>(&m)) {
          if (order->order_id == order_id) box.push(*order);
        } else {
          fail_on_undecodable(m, order_id, box, {in::kOrderStatus, in::kOpenOrder});
        }
      },
      std::move(request), std::nullopt);
}

TwsResult<Stream<std::vector<ContractDescription>>> Client::symbol_samples(
    std::string_view pattern) {
  const auto id = QUENDRIX_TRY(next_request_id());
  auto request = QUENDRIX_TRY(request::matching_symbols(server_version(), id, pattern));
  return connection_->open_stream<std::vector<ContractDescription>>(
      [id](const Incoming& m, Mailbox<std::vector<ContractDescription>>& box) {
        if (const auto* samples = std::get_if<SymbolSamples>(&m)) {
          // One symbolSamples message is the whole answer: it is queued and the stream finished at
          // once.
          if (samples->request_id == id) {
            box.push(samples->descriptions);
            box.end(finished());
          }
        } else if (!fail_on_error(m, id, box)) {
          fail_on_undecodable(m, id, box, {in::kSymbolSamples});
        }
      },
      std::move(request), std::nullopt);
}

TwsResult<Stream<ContractDetails>> Client::contract_details_replies(const Contract& contract) {
  const auto id = QUENDRIX_TRY(next_request_id());
  auto request = QUENDRIX_TRY(request::contract_details(server_version(), id, contract));
  return connection_->open_stream<ContractDetails>(
      [id](const Incoming& m, Mailbox<ContractDetails>& box) {
        if (const auto* reply = std::get_if<ContractDetailsReply>(&m)) {
          // Details accumulate until the matching ContractDetailsEnd finishes the stream.
          if (reply->request_id == id) box.push(reply->details);
        } else if (const auto* end = std::get_if<ContractDetailsEnd>(&m)) {
          if (end->request_id == id) box.end(finished());
        } else if (!fail_on_error(m, id, box)) {
          fail_on_undecodable(m, id, box, {in::kContractDetails, in::kContractDetailsEnd});
        }
      },
      std::move(request), std::nullopt);
}

TwsResult<std::vector<ContractDescription>> Client::matching_symbols(std::string_view pattern) {
  auto stream = QUENDRIX_TRY(symbol_samples(pattern));
  // No bound: waits until a reply or the stream's end.
  return matching_symbols_answer(stream, kNoBound);
}

TwsResult<std::vector<ContractDetails>> Client::contract_details(const Contract& contract) {
  auto stream = QUENDRIX_TRY(contract_details_replies(contract));
  return contract_details_answer(stream, kNoBound);
}

TwsResult<std::vector<ContractDescription>> matching_symbols_answer(
    Stream<std::vector<ContractDescription>>& stream, std::chrono::milliseconds bound) {
  auto reply = stream.next_until(deadline_after(bound));
  if (reply) return std::move(*reply);
  // Only one message is read. Failed and TimedOut become errors; a stream that ended Closed, or
  // Finished with nothing queued, gives an empty list.
  if (reply.error().reason == StreamEnd::Reason::TimedOut) return std::unexpected(no_answer(bound));
  if (reply.error().reason == StreamEnd::Reason::Failed) {
    return std::unexpected(from_end(reply.error()));
  }
  return std::vector<ContractDescription>{};
}

TwsResult<std::vector<ContractDetails>> contract_details_answer(Stream<ContractDetails>& stream,
                                                                std::chrono::milliseconds bound) {
  const auto deadline = deadline_after(bound);
  std::vector<ContractDetails> details;
  while (true) {
    auto next = stream.next_until(deadline);
    if (next) {
      details.push_back(std::move(*next));
      continue;
    }
    // Only Finished returns the collected details; a Closed or Failed end drops what was gathered
    // and returns the error.
    if (next.error().reason == StreamEnd::Reason::Finished) return details;
    if (next.error().reason == StreamEnd::Reason::TimedOut)
      return std::unexpected(no_answer(bound));
    return std::unexpected(from_end(next.error()));
  }
}

TwsResult<ClientHandle> connect(std::string_view address, std::int32_t client_id,
                                const ConnectOptions& options) {
  // A failure to open the connection is returned as is; otherwise the client owns the new
  // connection.
  return std::make_shared<Client>(
      QUENDRIX_TRY(detail::Connection::open(address, client_id, options)));
}

}  // namespace quendrix::tws

#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_dxtrade/fake_platform.h"

namespace quendrix::testing {

struct FakeAccount {
  std::string id;
  // Absent: the ACCOUNTS push carries no paperMoney member.
  std::optional<bool> paper_money;
};

// The figures a QUOTE push gives a symbol; markPrice becomes its last price.
struct FakeQuote {
  double bid = 150.1;
  double ask = 150.3;
  double mark = 150.2;
};

// How the fake platform behaves as a dxTrade web platform.
struct DxTradeFakeSetup {
  std::string username = "trader";
  std::string password = "s3cret-pw";
  std::string csrf_token = "csrf-7f3a9c1e";
  // 36 characters, sent in the first push frame; empty sends none.
  std::string tracking_id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  std::vector<FakeAccount> accounts = {{"PAPER-1", true}, {"PAPER-2", true}};
  // Current before any switch; empty: the push shows no current account.
  std::string current_account = "PAPER-1";
  // Switches to these are answered 403.
  std::set<std::string> refused_switches;
  // The landing page answers with this status (200 by default).
  int landing_status = 200;

  // Echoes of secrets, as some platforms' error answers make them.
  // A refused login's message repeats the password it was sent, both
  // JSON-escaped (past ASCII as \uXXXX) and percent-encoded, and its "page"
  // in HTML references, script escapes and capitals.
  bool echo_password = false;
  // Logins as these users are answered 401, its body echoing as above.
  std::set<std::string> unauthorized_users;
  // "name=value" set by every marketdata answer: a cookie that only the HTTP
  // agent's own store holds.
  std::string marketdata_cookie;
  // The quote pushed for each symbol subscribed; any other gets `quote`.
  std::map<std::string, FakeQuote> quotes;
  // "name=value" set by the landing page beside the session cookies: a flag
  // that holds no secret.
  std::string flag_cookie;
  // The pre-check answer repeats every Cookie header it was sent, beside
  // members that hold no secret, and the order history fails (500)
  // repeating them.
  bool echo_cookies = false;
  // Answers every pre-check with this body in place of its margin figures;
  // empty keeps them.
  std::string precheck_body;
  // Waited before the order request's answer is written (its ORDERS push
  // goes out at once), as a slow platform holds the caller.
  std::chrono::milliseconds order_answer_delay{0};
  // Orders, cancels and closes are carried out (and pushed), then the
  // connection is cut before any byte of their answer.
  bool cut_trading_answers = false;
  // Pushed after each placed order's push; when there are any, the order is
  // then pushed again, FILLED.
  std::vector<PushStep> before_fill;
  // Every push connection gets a close frame right after its snapshot, and
  // nothing more.
  bool close_after_snapshot = false;
  // The push channel never reads what the terminal sends: after its
  // snapshot it is silent, answering not even a ping, as behind a dead link.
  bool deaf_push = false;
  // Pushed once, right after the snapshot that the first switch pushes anew
  // (the connect's own switch), so that the re-pushed snapshot does not
  // overwrite them.
  std::vector<std::string> after_first_switch;
  // The quote pushed for a subscribed symbol that `quotes` does not name.
  FakeQuote quote;
  // Orders for more than this quantity pass the pre-check and are then
  // answered 400 with `margin_refusal` as the body; 0 refuses none.
  double margin_quantity = 0;
  std::string margin_refusal;
};

// The platform's state as the routes change it; every member may be read
// from any thread.
class DxTradeFake {
 public:
  // Registers every route and the push script on `platform`; they keep
  // working after this handle is dropped.
  DxTradeFake(FakePlatform& platform, DxTradeFakeSetup setup);
  ~DxTradeFake();

  std::string current_account() const;
  // Ids of the orders placed so far, in order.
  std::vector<std::string> placed_order_ids() const;
  // From now on, as DxTradeFakeSetup::cut_trading_answers says.
  void set_cut_trading_answers(bool cut);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The text frames one push connection opens with: the tracking id, then
// ACCOUNTS, ACCOUNT_METRICS, POSITIONS, ORDERS and INSTRUMENTS.
std::vector<std::string> snapshot_frames(const DxTradeFakeSetup& setup,
                                         const std::string& current_account);

// One message framed as the push channel frames it: "<length>|<json>".
std::string push_frame(const std::string& envelope_json);

}  // namespace quendrix::testing

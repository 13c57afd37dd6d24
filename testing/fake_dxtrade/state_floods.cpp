/*
 * Builds large batches of dxtrade push messages as JSON texts: instruments, quotes, account
 * metrics, account lists and positions. Each message is wrapped by envelope into a type, an
 * account id or null, and a body. The chunked builders split N items into messages of per_message
 * items, with the last message taking the remainder. packed_frames then frames each envelope with
 * push_frame and groups the results, in order, into frames. An equity marker sent after a flood
 * lets a test see when everything before it has been applied.
 */
#include "fake_dxtrade/state_floods.h"

#include <utility>

#include "fake_dxtrade/dxtrade_routes.h"

namespace quendrix::testing {
namespace {

// Each flood instrument's id is this plus its index, so index 3 gets id 500003, while its symbol
// keeps the bare index ("FL3").
constexpr std::size_t kFirstInstrumentId = 500'000;

// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on operator+ of texts.
std::string envelope(std::string_view type, std::string_view account, std::string_view body) {
  std::string out = R"({"type":")";
  out.append(type).append(R"(","accountId":)");
  // An empty account is written as JSON null, which is what the builders that pass {} get; a
  // non-empty account and the body are inserted as they are, so the body must already be JSON.
  if (account.empty()) {
    out.append("null");
  } else {
    out.append("\"").append(account).append("\"");
  }
  out.append(R"(,"body":)").append(body).append("}");
  return out;
}

// Only the id, symbol and description vary with the index; every other attribute is the same fixed
// stock description.
void append_instrument(std::string& out, std::size_t index) {
  const std::string n = std::to_string(index);
  out.append(R"({"id":)").append(std::to_string(kFirstInstrumentId + index));
  out.append(R"(,"symbol":"FL)").append(n);
  out.append(R"(","description":"Flood instrument number )").append(n);
  out.append(R"(","type":"STOCK","subtype":"COMMON","currency":"USD","currencyPrecision":2,)");
  out.append(R"("precision":2,"pipsSize":0.01,"quantityIncrement":1,"quantityPrecision":0,)");
  out.append(R"("priceIncrement":0.01,"lotSize":1,"multiplier":1,"open":true,)");
  out.append(R"("tradingHours":"09:30-16:00","additionalFields":{"exchange":"XNAS"}})");
}

// The one id serves as both the id and the accountCode.
void append_account(std::string& out, std::string_view id) {
  out.append(R"({"id":")").append(id).append(R"(","accountCode":")").append(id);
  out.append(R"(","cashType":"MARGIN","currency":"USD","tradeAssetTypes":["EQUITY"],)");
  out.append(R"("paperMoney":true})");
}

// Every position names instrument 1001 and AAPL with the same figures; only the uid "P<index>",
// reused as positionCode, and the account tell them apart.
void append_position(std::string& out, std::string_view account, std::size_t index) {
  const std::string uid = "P" + std::to_string(index);
  out.append(R"({"uid":")").append(uid).append(R"(","accountId":")").append(account);
  out.append(R"(","positionKey":{"instrumentId":1001,"positionCode":")").append(uid);
  out.append(R"("},"quantity":10,"cost":1500.0,"costBasis":150.0,"symbol":"AAPL"})");
}

// The equity is inserted as raw JSON, so it must be a numeral text such as "1000.5"; the other
// figures are fixed.
std::string metrics_body(std::string_view equity) {
  std::string body = R"({"allMetrics":{"equity":)";
  body.append(equity).append(R"(,"availableFunds":80000.0,"stockBuyingPower":160000.0,)");
  body.append(R"("openPl":250.5,"dayClosedPl":-12.25,"initialMargin":20000.0}})");
  return body;
}

}  // namespace

// A frame is cut only once it reaches frame_bytes, so envelopes are never split and a frame can
// overrun by up to one envelope. With frame_bytes 100 and framed envelopes of 60 bytes, each frame
// holds two (120 bytes). An empty input gives no frames.
std::vector<std::string> packed_frames(const std::vector<std::string>& envelopes,
                                       std::size_t frame_bytes) {
  std::vector<std::string> frames;
  std::string frame;
  for (const std::string& envelope_json : envelopes) {
    frame.append(push_frame(envelope_json));
    // std::exchange moves the full frame out and leaves frame empty for the next group.
    if (frame.size() >= frame_bytes) frames.push_back(std::exchange(frame, {}));
  }
  if (!frame.empty()) frames.push_back(std::move(frame));
  return frames;
}

std::vector<std::string> instrument_flood_envelopes(std::size_t instruments,
                                                    std::size_t per_message) {
  std::vector<std::string> envelopes;
  // With instruments 5 and per_message 2, first takes 0, 2 and 4, giving messages of 2, 2 and 1
  // items. Zero instruments gives no messages. per_message must be above zero, since the loop
  // steps by it.
  for (std::size_t first = 0; first < instruments; first += per_message) {
    std::string body;
    for (std::size_t i = first; i < instruments && i < first + per_message; ++i) {
      // The first item opens the array and each later one is preceded by a comma.
      body.append(body.empty() ? "[" : ",");
      append_instrument(body, i);
    }
    body += "]";
    envelopes.push_back(envelope("INSTRUMENTS", {}, body));
  }
  return envelopes;
}

// Uses the same chunking as the instrument flood, with every symbol "QF<i>" at bid 1.5 and ask
// 1.6.
std::vector<std::string> quote_flood_envelopes(std::size_t symbols, std::size_t per_message) {
  std::vector<std::string> envelopes;
  for (std::size_t first = 0; first < symbols; first += per_message) {
    std::string body;
    for (std::size_t i = first; i < symbols && i < first + per_message; ++i) {
      body.append(body.empty() ? "[" : ",");
      body.append(R"({"symbol":"QF)").append(std::to_string(i)).append(R"(","bid":1.5,"ask":1.6})");
    }
    body += "]";
    envelopes.push_back(envelope("QUOTE", {}, body));
  }
  return envelopes;
}

// The one body is built once and shared by every message; only the account "OTHER-<i>" changes.
std::vector<std::string> metrics_flood_envelopes(std::size_t accounts) {
  std::vector<std::string> envelopes;
  envelopes.reserve(accounts);
  const std::string body = metrics_body("1000.5");
  for (std::size_t i = 0; i < accounts; ++i) {
    envelopes.push_back(envelope("ACCOUNT_METRICS", "OTHER-" + std::to_string(i), body));
  }
  return envelopes;
}

// Each "MANY-" entry is followed by a comma and the current account closes the list, so there is
// no trailing comma. With accounts 0 the list holds the current account alone.
std::string accounts_flood_envelope(std::size_t accounts, std::string_view current) {
  std::string listed = "[";
  for (std::size_t i = 0; i < accounts; ++i) {
    append_account(listed, "MANY-" + std::to_string(i));
    listed += ",";
  }
  append_account(listed, current);
  listed += "]";
  std::string current_entry;
  append_account(current_entry, current);
  std::string body = R"({"currentAccount":)";
  body.append(current_entry).append(R"(,"availableAccounts":)").append(listed).append("}");
  return envelope("ACCOUNTS", {}, body);
}

std::string accounts_without_current_envelope(const std::vector<std::string>& accounts) {
  std::string listed = "[";
  for (const std::string& id : accounts) {
    // A size above 1 means an entry follows "[", so commas go only between entries; an empty
    // vector gives "[]".
    if (listed.size() > 1) listed += ",";
    append_account(listed, id);
  }
  listed += "]";
  std::string body = R"({"currentAccount":null,"availableAccounts":)";
  body.append(listed).append("}");
  return envelope("ACCOUNTS", {}, body);
}

std::vector<std::string> other_accounts_position_envelopes(std::size_t positions,
                                                           std::size_t per_message) {
  std::vector<std::string> envelopes;
  for (std::size_t first = 0; first < positions; first += per_message) {
    // Accounts are named by message index: with per_message 3, positions 0 to 2 go to OTHER-0 and
    // 3 to 5 to OTHER-1, while uids keep counting across messages.
    const std::string account = "OTHER-" + std::to_string(first / per_message);
    std::string body;
    for (std::size_t i = first; i < positions && i < first + per_message; ++i) {
      body.append(body.empty() ? "[" : ",");
      append_position(body, account, i);
    }
    body += "]";
    envelopes.push_back(envelope("POSITIONS", account, body));
  }
  return envelopes;
}

// Uses the same fixed metrics as the flood, so only the account and the equity distinguish the
// marker.
std::string equity_marker_envelope(std::string_view account, std::string_view equity) {
  return envelope("ACCOUNT_METRICS", account, metrics_body(equity));
}

}  // namespace quendrix::testing

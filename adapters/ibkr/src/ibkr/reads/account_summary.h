#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ibkr/connect_ibkr.h"
#include "records/account.h"
#include "tws/client.h"

namespace quendrix::ibkr {

// The tags of the account-summary request, joined with ",".
std::string_view account_summary_tags();

// Summary figures by tag, the last row of a tag winning.
using SummaryTagMap = std::map<std::string, double, std::less<>>;

// The metrics the tag map holds; none when it is empty.
std::optional<AccountMetrics> metrics_from_tags(const SummaryTagMap& tags);

// The account summary of one account. Every failure gives none, silently; a
// read that ends early (or runs past the bound) gives what it had.
std::optional<AccountMetrics> fetch_account_summary(tws::Client& client, std::string_view account,
                                                    const Timings& timings);

}  // namespace quendrix::ibkr

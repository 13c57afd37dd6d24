#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::testing {

// Push frames carrying `orders` distinct working orders of `account`,
// `per_message` orders to an ORDERS message, messages packed into frames of
// about `frame_bytes`. Creation times are spread so that new orders land all
// over the newest-first table, not only at its top.
std::vector<std::string> order_flood_frames(std::string_view account, std::size_t orders,
                                            std::size_t per_message,
                                            std::size_t frame_bytes = 64 * 1024);

// ORDERS messages (JSON texts) carrying `orders` distinct working orders,
// `per_message` to a message, each message for an account of its own:
// "OTHER-0", "OTHER-1"...
std::vector<std::string> other_accounts_order_envelopes(std::size_t orders,
                                                        std::size_t per_message);

}  // namespace quendrix::testing

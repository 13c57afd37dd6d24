#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrix::dxtrade {

// One request header; a list of them goes out in list order.
using HeaderPair = std::pair<std::string, std::string>;
using HeaderList = std::vector<HeaderPair>;

// The header sets of the browser client, one per kind of request. `base` is
// the platform address without a trailing '/'; `cookie` the jar's header.
HeaderList landing_page_headers();
HeaderList login_headers(std::string_view base, std::string_view cookie);
HeaderList account_switch_headers(std::string_view base, std::string_view csrf_token,
                                  std::string_view cookie);
HeaderList rest_headers(std::string_view base, std::string_view csrf_token,
                        std::string_view tracking_id, std::string_view cookie);

}  // namespace quendrix::dxtrade

/*
 * Keeps the cookies an agent receives and builds the Cookie header for each request, following
 * browser cookie rules in reduced form. store parses one Set-Cookie value against the address that
 * sent it, honouring Expires, Max-Age, Domain, Path and Secure and ignoring every other attribute;
 * a cookie with the same name, domain and path replaces the stored one and keeps its creation
 * number. pairs_for and header_for pick the unexpired cookies whose domain, path and Secure flag
 * fit a target, longest path first. Limits per domain and overall evict the oldest cookies.
 */
#include "http/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "http/cookie_date.h"
#include "text/ascii.h"

namespace quendrix::http {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "api.example.com" matches domain "example.com", but "badexample.com" does not, as the character
// before the suffix must be a dot; an IP host matches only itself.
bool domain_matches(std::string_view host, std::string_view domain, bool host_is_ip) {
  if (host == domain) return true;
  if (host_is_ip || host.size() <= domain.size()) return false;
  return host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool path_matches(std::string_view request_path, std::string_view cookie_path) {
  if (request_path == cookie_path) return true;
  if (!request_path.starts_with(cookie_path)) return false;
  // The index is in range since request_path starts with cookie_path and differs from it: "/docs"
  // matches "/docs/a" but not "/docsx".
  return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

// "/a/b/c" gives "/a/b", "/a" gives "/", and an empty path or one without a leading '/' gives "/".
std::string default_path(std::string_view request_path) {
  if (request_path.empty() || request_path.front() != '/') return "/";
  const auto last = request_path.rfind('/');
  return last == 0 ? "/" : std::string(request_path.substr(0, last));
}

// Max-Age: an optional '-' and digits; nullopt when it does not read.
std::optional<long long> max_age_seconds(std::string_view value) {
  const bool negative = value.starts_with('-');
  std::string_view digits = negative ? value.substr(1) : value;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // A century is forever for a session and keeps the clock from overflowing.
  constexpr long long kLongest = 100LL * 366 * 24 * 3600;
  long long seconds = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (ec == std::errc::result_out_of_range || seconds > kLongest) seconds = kLongest;
  return negative ? -1 : seconds;
}

// Control characters (HTAB aside) would make every later request carrying
// the cookie unsendable, so such a Set-Cookie value is ignored whole.
bool holds_control_character(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7F;
  });
}

}  // namespace

void CookieStore::store(std::string_view set_cookie, const Url& origin, Clock::time_point now) {
  if (holds_control_character(set_cookie)) return;
  const std::size_t semicolon = set_cookie.find(';');
  const std::string_view pair = set_cookie.substr(0, semicolon);
  const std::size_t equals = pair.find('=');
  // A value without '=' in its first part is ignored whole.
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = trim(pair.substr(0, equals));
  cookie.value = trim(pair.substr(equals + 1));
  if (cookie.name.empty() || cookie.name.size() + cookie.value.size() > kMaxCookieBytes) return;

  std::optional<Clock::time_point> expires;
  std::optional<long long> max_age;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::string_view rest =
      semicolon == std::string_view::npos ? std::string_view{} : set_cookie.substr(semicolon + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view attribute = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t eq = attribute.find('=');
    // Keys compare without case; an attribute without '=' such as "Secure" gets an empty value,
    // and a later attribute of the same key overrides an earlier one that read.
    const std::string key = text::ascii_lower(trim(attribute.substr(0, eq)));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : trim(attribute.substr(eq + 1));
    if (key == "expires") {
      if (auto date = parse_cookie_date(value)) expires = date;
    } else if (key == "max-age") {
      if (auto seconds = max_age_seconds(value)) max_age = seconds;
    } else if (key == "domain") {
      std::string_view d = value;
      // ".example.com" is stored as "example.com"; an empty Domain is ignored, leaving the cookie
      // host-only.
      if (d.starts_with('.')) d.remove_prefix(1);
      if (!d.empty()) domain = text::ascii_lower(d);
    } else if (key == "path") {
      path =
          !value.empty() && value.front() == '/' ? std::string(value) : default_path(origin.path);
    } else if (key == "secure") {
      cookie.secure = true;
    }
  }

  // Max-Age wins over Expires; zero or negative puts expiry at the earliest time, so the cookie is
  // expired at once and deletes a stored match.
  if (max_age) {
    cookie.persistent = true;
    cookie.expiry = *max_age <= 0 ? Clock::time_point::min() : now + std::chrono::seconds(*max_age);
  } else if (expires) {
    cookie.persistent = true;
    cookie.expiry = *expires;
  }
  // A Domain equal to the sending host keeps the cookie host-only.
  if (domain && *domain != origin.host) {
    // A bare label (no inner dot) could be a public suffix.
    if (!domain_matches(origin.host, *domain, origin.host_is_ip) ||
        domain->find('.') == std::string::npos)
      return;
    cookie.domain = *domain;
    cookie.host_only = false;
  } else {
    cookie.domain = origin.host;
  }
  cookie.path = path ? *path : default_path(origin.path);

  const auto same = std::ranges::find_if(cookies_, [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  const bool expired = cookie.persistent && cookie.expiry <= now;
  if (same != cookies_.end()) {
    // A replacement keeps the old creation number, so its place in the header order stays.
    cookie.created = same->created;
    if (expired) {
      cookies_.erase(same);
    } else {
      *same = std::move(cookie);
    }
    return;
  }
  // An expired cookie with no stored match has nothing to delete.
  if (expired) return;
  cookie.created = next_created_++;
  const std::string stored_domain = cookie.domain;
  cookies_.push_back(std::move(cookie));
  // Only the domain just added to can have gone over its limit, and by one at most.
  drop_oldest_of(stored_domain);
  if (cookies_.size() > kMaxCookies) {
    // Expired cookies go before any live one does; the front is the oldest since new cookies are
    // appended and replacements stay in place.
    drop_expired(now);
    if (cookies_.size() > kMaxCookies) cookies_.erase(cookies_.begin());  // the oldest
  }
}

std::vector<CookieStore::Pair> CookieStore::pairs_for(const Url& target,
                                                      Clock::time_point now) const {
  std::vector<const Cookie*> matching;
  for (const auto& c : cookies_) {
    // Expired cookies are skipped here but stay stored until drop_expired runs.
    if (c.persistent && c.expiry <= now) continue;
    const bool host_ok = c.host_only ? target.host == c.domain
                                     : domain_matches(target.host, c.domain, target.host_is_ip);
    if (!host_ok || !path_matches(target.path, c.path) || (c.secure && !target.secure())) continue;
    matching.push_back(&c);
  }
  // The stable sort keeps storage order among equals, then sorts longer paths first and earlier
  // creation first.
  std::ranges::stable_sort(matching, [](const Cookie* a, const Cookie* b) {
    if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
    return a->created < b->created;
  });
  std::vector<Pair> pairs;
  pairs.reserve(matching.size());
  for (const Cookie* c : matching) pairs.emplace_back(c->name, c->value);
  return pairs;
}

std::string CookieStore::header_for(const Url& target, Clock::time_point now) const {
  std::string header;
  for (const auto& [name, value] : pairs_for(target, now)) {
    // Pairs are joined with ';' alone: "a=1;b=2".
    if (!header.empty()) header += ';';
    header += name + '=' + value;
  }
  return header;
}

// Every stored cookie, expired ones included, in storage order.
std::vector<CookieStore::Pair> CookieStore::pairs() const {
  std::vector<Pair> pairs;
  pairs.reserve(cookies_.size());
  for (const Cookie& c : cookies_) pairs.emplace_back(c.name, c.value);
  return pairs;
}

std::vector<std::string> CookieStore::values() const {
  std::vector<std::string> values;
  values.reserve(cookies_.size());
  for (const Cookie& c : cookies_) values.push_back(c.value);
  return values;
}

// Kept in the order they came, so the first of the domain is its oldest.
void CookieStore::drop_oldest_of(const std::string& domain) {
  const auto of_domain = [&](const Cookie& c) { return c.domain == domain; };
  // One removal is enough since store adds one cookie at a time.
  if (static_cast<std::size_t>(std::ranges::count_if(cookies_, of_domain)) <= kMaxCookiesPerDomain)
    return;
  cookies_.erase(std::ranges::find_if(cookies_, of_domain));
}

void CookieStore::drop_expired(Clock::time_point now) {
  // Session cookies have no expiry and are never dropped here.
  std::erase_if(cookies_, [&](const Cookie& c) { return c.persistent && c.expiry <= now; });
}

}  // namespace quendrix::http

/*
 * Collects every form a secret may take and replaces its occurrences in answer texts. add and its
 * variants grow forms_ with each secret as sent, upper-cased, and in base64. apply first masks the
 * values of secret-named JSON members. It then builds one SecretMatcher over all forms and
 * searches the text plus each unescaped reading of it. Every hit is mapped back to a byte span of
 * that text, and replace_spans merges the spans into "***". The matcher is rebuilt on each apply,
 * so a secret added later counts from the next call.
 */
#include "dxtrade/session/secret_mask.h"

#include <algorithm>
#include <iterator>

#include "dxtrade/session/base64_forms.h"
#include "dxtrade/session/escaped_forms.h"
#include "dxtrade/session/secret_matcher.h"
#include "dxtrade/session/secret_members.h"
#include "text/upper_case.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace quendrix::dxtrade {
namespace {

// Escapes inside escapes (a JSON text quoted in another, twice; a
// percent-encoded body in JSON on an HTML page) are unwrapped this many
// rounds deep, each round by each kind of escape the text still holds.
constexpr int kEscapeRounds = 3;

void add_spans(std::vector<ByteSpan>& spans, const SecretMatcher& matcher,
               const UnescapedText& text) {
  for (const ByteSpan& found : matcher.find_all(text.bytes))
    spans.push_back({text.origin_begin(found.begin), text.origin_end(found.end)});
}

void add_unescaped_spans(std::vector<ByteSpan>& spans, const SecretMatcher& matcher,
                         const UnescapedText& text, int rounds_left) {
  add_spans(spans, matcher, text);
  // secret_spans passes rounds_left 2, so readings one, two and three escapes deep are searched;
  // the third is not unwrapped further.
  if (rounds_left == 0) return;
  for (const Escape kind : kEscapes) {
    if (holds_escapes(text.bytes, kind))
      add_unescaped_spans(spans, matcher, unescape_again(text, kind), rounds_left - 1);
  }
}

// Where the secrets stand in `text`, in any of their forms.
std::vector<ByteSpan> secret_spans(const SecretMatcher& matcher, std::string_view text) {
  std::vector<ByteSpan> spans = matcher.find_all(text);
  for (const Escape kind : kEscapes) {
    if (holds_escapes(text, kind))
      add_unescaped_spans(spans, matcher, unescape(text, kind), kEscapeRounds - 1);
  }
  return spans;
}

// Each stretch covered by one or more spans written as one "***".
std::string replace_spans(std::string_view text, std::vector<ByteSpan> spans) {
  std::ranges::sort(spans, [](const ByteSpan& a, const ByteSpan& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size();) {
    const std::size_t begin = spans[i].begin;
    std::size_t end = spans[i].end;
    // Spans that overlap or touch merge into one: [2,6) with [5,9) gives one "***" over [2,9), as
    // does [2,6) with [6,9); [2,6) with [7,9) stays two.
    for (++i; i < spans.size() && spans[i].begin <= end; ++i) end = std::max(end, spans[i].end);
    if (begin >= copied) out.append(text.substr(copied, begin - copied));
    out += "***";
    copied = std::max(copied, end);
  }
  out.append(text.substr(std::min(copied, text.size())));
  return out;
}

}  // namespace

SecretMask::SecretMask(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    if (name == "Cookie") add_cookie_header(value);
    if (name == "X-CSRF-Token") add(value);
  }
}

void SecretMask::add(std::string_view secret) {
  if (secret.empty()) return;
  forms_.emplace_back(secret);
  // Added only when it differs: "ab1" also adds "AB1", while "123" adds nothing more.
  if (std::string upper = text::to_upper_full(secret); upper != secret)
    forms_.push_back(std::move(upper));
  std::ranges::move(base64_forms(secret), std::back_inserter(forms_));
}

void SecretMask::add_credentials(std::string_view user, std::string_view password) {
  if (password.empty()) return;
  add(password);
  std::string pair(user);
  pair += ':';
  pair += password;
  std::ranges::move(base64_forms(pair), std::back_inserter(forms_));
}

void SecretMask::add_cookie_value(std::string_view value) {
  // The length counts bytes: "session" (7) stays visible, an 8-byte value is masked. No upper-case
  // or base64 forms are added for cookies.
  if (value.size() >= kMinCookieSecretBytes) forms_.emplace_back(value);
}

void SecretMask::add_cookie_header(std::string_view cookie_header) {
  while (!cookie_header.empty()) {
    // Without a ';', find gives npos and min turns it into the full length, so the last pair is
    // taken whole; remove_prefix then empties the view and the loop ends.
    const auto end = std::min(cookie_header.find(';'), cookie_header.size());
    const std::string_view pair = cookie_header.substr(0, end);
    if (const auto equals = pair.find('='); equals != std::string_view::npos)
      add_cookie_value(text::trim_white_space(pair.substr(equals + 1)));
    cookie_header.remove_prefix(std::min(end + 1, cookie_header.size()));
  }
}

void SecretMask::add_set_cookies(std::span<const std::string> set_cookie_values) {
  for (const std::string& value : set_cookie_values) {
    const std::string_view pair = std::string_view(value).substr(0, value.find(';'));
    if (const auto equals = pair.find('='); equals != std::string_view::npos)
      add_cookie_value(text::trim_white_space(pair.substr(equals + 1)));
  }
}

std::string SecretMask::apply(std::string_view text) const {
  const std::string members_masked = mask_secret_members(text);
  const SecretMatcher matcher(forms_);
  if (matcher.empty()) return members_masked;
  return replace_spans(members_masked, secret_spans(matcher, members_masked));
}

std::string SecretMask::shown(std::string_view text) const {
  // Masking runs before cutting, so a secret that straddles the cut at kShownBodyChars is already
  // hidden.
  return std::string(text::utf8_first_chars(apply(text), kShownBodyChars));
}

}  // namespace quendrix::dxtrade

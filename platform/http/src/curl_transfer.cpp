/*
 * Runs a single HTTP hop over a libcurl easy handle that is kept between hops, leaving redirects
 * to the caller. perform resets the handle, sets address, headers, method, time bounds,
 * certificate roots and callbacks, runs the transfer and turns what the callbacks gathered into a
 * HopAnswer or HopFailure. The header callback feeds AnswerHeaders line by line, the body callback
 * decodes through BodyDecoder into a body capped at the limit, and the pre-request callback counts
 * the request's goes so an at-most-once request is never sent twice. A failure after the final
 * headers still yields an answer whose body holds the error.
 */
#include "http/curl_transfer.h"

#include <curl/curl.h>

#include <fmt/format.h>
#include <algorithm>
#include <mutex>
#include <optional>

#include "http/answer_headers.h"
#include "http/body_decoder.h"

namespace quendrix::http {
namespace {

void global_init() {
  static std::once_flag once;
  // call_once keeps libcurl's global setup to one run even when first transfers start on several
  // threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// What the callbacks gather during one perform.
struct Capture {
  bool at_most_once = false;
  // Each go of the request onto a connection: libcurl makes a second one by
  // itself when a reused connection dies before any answer byte.
  int goes = 0;
  std::size_t max_body = 0;
  bool too_large = false;
  AnswerHeaders answer;
  // Made when the first body bytes come, from the final headers.
  std::optional<BodyDecoder> decoder;
  std::optional<std::string> undecodable;
  std::string body;

  // Decoded bytes are what the limit counts, so a bomb stops at it.
  bool keep(std::string_view decoded) {
    if (body.size() + decoded.size() > max_body) {
      too_large = true;
      return false;
    }
    body.append(decoded);
    return true;
  }
};

std::vector<std::string> content_encodings(const Headers& headers) {
  std::vector<std::string> values;
  for (const auto& h : headers) {
    if (header_name_equals(h.name, "Content-Encoding")) values.push_back(h.value);
  }
  return values;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t length = size * count;
  // Returning the full length lets libcurl go on; any other count would abort.
  static_cast<Capture*>(user)->answer.read_line(std::string_view(data, length));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& capture = *static_cast<Capture*>(user);
  const std::size_t length = size * count;
  if (!capture.decoder) capture.decoder.emplace(content_encodings(capture.answer.headers));
  auto fed = capture.decoder->feed(std::string_view(data, length),
                                   [&](std::string_view decoded) { return capture.keep(decoded); });
  // The decode error is kept so the answer reports it rather than libcurl's write error.
  if (!fed) capture.undecodable = std::move(fed.error());
  if (!fed || !*fed) return 0;  // ends the transfer
  return length;
}

int before_request_goes_out(void* user, char*, char*, int, int) {
  auto& capture = *static_cast<Capture*>(user);
  // Runs before each send on a connection; aborting a second go fails the transfer with the
  // request sent only once.
  if (++capture.goes > 1 && capture.at_most_once) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

// libcurl's words, except for the resend it was refused: those would name the
// refusal, not the connection that closed.
std::string failure_text(const Capture& capture, CURLcode rc, const char* error_text) {
  if (capture.at_most_once && capture.goes > 1) return "the connection closed before any answer";
  return error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(rc);
}

// LOW_SPEED_TIME takes whole seconds: 1500 ms gives 2, and 0 ms gives 1.
long whole_seconds_at_least_one(std::chrono::milliseconds length) {
  return std::max<long>(1, static_cast<long>((length.count() + 999) / 1000));
}

// POST and PUT always send a body, empty when there is none, so a Content-Length goes out; the
// size is set before the copy so bodies holding NUL bytes are copied whole.
void set_method(CURL* easy, const Hop& hop) {
  const bool sends_body =
      hop.body.has_value() || hop.method == Method::Post || hop.method == Method::Put;
  if (sends_body) {
    const std::string& body = hop.body ? *hop.body : std::string();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // PUT and DELETE with a body go as a POST whose method name is replaced.
    if (hop.method != Method::Post) {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(method_name(hop.method)).c_str());
    }
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (hop.method != Method::Get) {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(method_name(hop.method)).c_str());
    }
  }
}

}  // namespace

struct CurlTransfer::Impl {
  CURL* easy = nullptr;
  ~Impl() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

CurlTransfer::CurlTransfer() : impl_(std::make_unique<Impl>()) {}
CurlTransfer::CurlTransfer(CurlTransfer&&) noexcept = default;
CurlTransfer& CurlTransfer::operator=(CurlTransfer&&) noexcept = default;
CurlTransfer::~CurlTransfer() = default;

std::expected<HopAnswer, HopFailure> CurlTransfer::perform(const Hop& hop,
                                                           const HopLimits& limits) {
  global_init();
  // The handle is made once and kept, so its connections can serve later hops.
  if (impl_->easy == nullptr) impl_->easy = curl_easy_init();
  CURL* easy = impl_->easy;
  if (easy == nullptr) return std::unexpected(HopFailure{"cannot start an HTTP transfer"});
  // Options start over on every hop; idle connections stay.
  curl_easy_reset(easy);

  Slist headers;
  for (const auto& line : hop.header_lines) {
    // For a non-empty list the same head comes back, so the list is released before reset, which
    // would otherwise free the list it is handed; on failure the old list stays owned and is
    // freed.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return std::unexpected(HopFailure{"out of memory"});
    (void)headers.release();
    headers.reset(grown);
  }
  Capture capture;
  capture.at_most_once = hop.at_most_once;
  capture.max_body = limits.max_body_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  // NOCOPY makes libcurl read the roots from limits' own buffer during perform.
  curl_blob roots{const_cast<char*>(limits.root_certificates.data()),
                  limits.root_certificates.size(), CURL_BLOB_NOCOPY};

  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy disables proxies, the environment's included.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Bodies are decoded here, not by libcurl, which fails on an encoding it
  // does not know; the request's own Accept-Encoding header goes out.
  curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  // With an empty user_agent this code sets no User-Agent.
  if (!limits.user_agent.empty())
    curl_easy_setopt(easy, CURLOPT_USERAGENT, limits.user_agent.c_str());
  set_method(easy, hop);

  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(limits.connect_timeout.count()));
  // transfer_timeout bounds the whole hop; below 1 byte a second for the stall time, the transfer
  // ends as stalled.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.transfer_timeout.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, whole_seconds_at_least_one(limits.stall_timeout));

  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Peers and host names are checked against the given roots only; no bundle file or directory is
  // consulted.
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &capture);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &capture);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, before_request_goes_out);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &capture);

  const CURLcode rc = curl_easy_perform(easy);
  // The error buffer and header list are locals of this call, so the handle lets go of them before
  // they end.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  const std::string description = failure_text(capture, rc, error_text);
  // A failure before the final headers is a HopFailure, marked sent once any go started; after
  // them, as when the body limit stops the transfer, an answer still comes back.
  if (rc != CURLE_OK && !capture.answer.done)
    return std::unexpected(HopFailure{description, capture.goes > 0});

  HopAnswer answer;
  answer.status = capture.answer.status;
  // Taken before the headers are moved out.
  answer.set_cookies = set_cookie_values(capture.answer.headers);
  answer.headers = std::move(capture.answer.headers);
  // The body's error is chosen in order: over the limit, undecodable, libcurl's failure, then a
  // stream that ended early.
  if (capture.too_large) {
    answer.body =
        std::unexpected(fmt::format("response body larger than {} bytes", limits.max_body_bytes));
  } else if (capture.undecodable) {
    answer.body = std::unexpected(std::move(*capture.undecodable));
  } else if (rc != CURLE_OK) {
    answer.body = std::unexpected(description);
    answer.body_timed_out = rc == CURLE_OPERATION_TIMEDOUT;
  } else if (auto finished =
                 capture.decoder ? capture.decoder->finish() : std::expected<void, std::string>{};
             !finished) {
    answer.body = std::unexpected(std::move(finished.error()));
  } else {
    answer.body = std::move(capture.body);
  }
  return answer;
}

}  // namespace quendrix::http

/*
 * Decides whether TWS confirmed an order cancel by reading its replies until one settles the
 * outcome. decide maps a reply to success, a failure, or nothing for replies that don't settle it.
 * wait_for_cancel keeps pulling replies against a single deadline and also turns a timeout or a
 * stream error into an error.
 */
#include "ibkr/broker/cancel_wait.h"

#include <optional>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "tws/error_notice.h"

namespace quendrix::ibkr {
namespace {

// TWS's notice that accompanies a successful cancel.
constexpr std::int32_t kOrderCanceledCode = 202;

// Wraps the reason as a config-kind CoreError with a fixed leading text.
CoreError cancel_failed(std::string_view why) {
  return CoreError::config(fmt::format("Failed to cancel order: {}", why));
}

// The outcome one reply decides, or none when the wait goes on.
std::optional<Result<void>> decide(const tws::CancelReply& reply) {
  if (const auto* status = std::get_if<tws::OrderStatus>(&reply)) {
    // Other statuses, such as ones reported while the cancel is still pending, keep the wait
    // going.
    if (status->status == "Cancelled" || status->status == "ApiCancelled") return Result<void>{};
    return std::nullopt;
  }
  if (const auto* notice = std::get_if<tws::ErrorNotice>(&reply)) {
    if (notice->code == kOrderCanceledCode) return Result<void>{};
    // Informational notices are skipped; any other code is a refusal whose text includes the
    // server's message and code.
    if (tws::is_informational_code(notice->code)) return std::nullopt;
    const tws::TwsError refusal{tws::TwsErrorKind::Server, notice->message, notice->code};
    return std::unexpected(cancel_failed(refusal.text()));
  }
  return std::nullopt;
}

}  // namespace

Result<void> wait_for_cancel(tws::Stream<tws::CancelReply>& replies, std::int32_t order_id,
                             std::chrono::milliseconds bound) {
  // The deadline is fixed once, so a stream of undecided replies cannot extend the wait past
  // bound.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    auto reply = replies.next_until(deadline);
    if (!reply) {
      // A timeout means the cancel was sent but never confirmed; other stream errors report the
      // stream's own text.
      if (reply.error().is_timeout()) {
        return std::unexpected(CoreError::config(
            fmt::format("Cancel of order {} was sent but TWS has not confirmed it", order_id)));
      }
      return std::unexpected(cancel_failed(reply.error().text));
    }
    if (auto decided = decide(*reply)) return std::move(*decided);
  }
}

}  // namespace quendrix::ibkr

#include "app/orders/book_release.h"

#include <cstddef>
#include <exception>
#include <thread>
#include <utility>

namespace quendrix {
namespace {

// Up to here freeing takes a few milliseconds: no thread is worth it.
constexpr std::size_t kFreedInPlaceUpTo = 10'000;

// Every record the book holds: orders, and what a platform may push by the
// hundred thousand (instruments, quotes, accounts, metrics).
std::size_t records_held(const AppState& state, const OrderMap& orders) {
  return orders.size() + state.orders.size() + state.instruments.size() + state.quotes.size() +
         state.accounts.size() + state.metrics_cache.size() + state.positions.size();
}

}  // namespace

void release_book(AppState state, OrderMap orders) {
  if (records_held(state, orders) <= kFreedInPlaceUpTo) return;
  try {
    std::thread([state = std::move(state), orders = std::move(orders)]() mutable {
      // Freed when the closure ends.
    }).detach();
  } catch (const std::exception&) {
    // No thread to be had: the book is freed here after all.
  }
}

}  // namespace quendrix

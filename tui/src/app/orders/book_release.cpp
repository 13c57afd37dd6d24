#include "app/orders/book_release.h"

#include <cstddef>
#include <exception>
#include <thread>
#include <utility>

namespace quendrix {
namespace {

// Up to here freeing takes a few milliseconds: no thread is worth it.
constexpr std::size_t kFreedInPlaceUpTo = 10'000;

}  // namespace

void release_book(AppState state, OrderMap orders) {
  if (orders.size() + state.orders.size() <= kFreedInPlaceUpTo) return;
  try {
    std::thread([state = std::move(state), orders = std::move(orders)]() mutable {
      // Freed when the closure ends.
    }).detach();
  } catch (const std::exception&) {
    // No thread to be had: the book is freed here after all.
  }
}

}  // namespace quendrix

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "sync/waker.h"

namespace quendrix::sync {

// What a receive yields besides a message.
struct Empty {
  friend bool operator==(Empty, Empty) = default;
};
struct Timeout {
  friend bool operator==(Timeout, Timeout) = default;
};
struct Disconnected {
  friend bool operator==(Disconnected, Disconnected) = default;
};

template <class T>
using TryRecv = std::variant<T, Empty, Disconnected>;

template <class T>
using RecvFor = std::variant<T, Timeout, Disconnected>;

// A failed send hands the value back as the error.
template <class T>
using SendResult = std::expected<void, T>;

// The capacity of a channel whose senders never wait.
inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

namespace detail {

// State shared by every sending end and the one receiving end.
template <class T>
struct ChannelCore {
  explicit ChannelCore(std::size_t most) : capacity(most == 0 ? 1 : most), room_at(capacity / 2) {}

  bool full() const { return queue.size() >= capacity; }

  std::mutex mutex;
  std::condition_variable ready;
  // Signalled when the receiver's takes bring a full queue down to
  // `room_at`, and when the receiver goes. Waking a waiting sender on every
  // take would cost the receiver a wake-up and the sender a switch per
  // message; from half full it refills in a burst while the receiver still
  // has the other half to take.
  std::condition_variable room;
  std::size_t waiting_senders = 0;
  const std::size_t capacity;
  const std::size_t room_at;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  // Signalled on every send and when the last sender goes.
  std::shared_ptr<Waker> waker;
};

}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = kUnbounded);

// A sending end. Copies are further sending ends; the channel counts as
// disconnected for the receiver once every one of them is gone.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : core_(other.core_) { attach(); }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      detach();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the value; on a full channel it first waits until the receiver
  // has taken half. When the receiver is gone, also while waiting, the value
  // is handed back untouched.
  SendResult<T> send(T value) const {
    std::unique_lock lock(core_->mutex);
    if (core_->receiver_alive && core_->full()) {
      ++core_->waiting_senders;
      core_->room.wait(lock, [&] { return !core_->receiver_alive || !core_->full(); });
      --core_->waiting_senders;
    }
    return queue_locked(std::move(value), lock);
  }

  // Queues the value only if there is room now and no send waits for room;
  // otherwise, or when the receiver is gone, the value is handed back
  // untouched. Room that a waiting send waits for is its own: taken by a
  // sender that refills as fast as the receiver takes, it would never come.
  SendResult<T> try_send(T value) const {
    std::unique_lock lock(core_->mutex);
    if (core_->full() || core_->waiting_senders > 0) return std::unexpected(std::move(value));
    return queue_locked(std::move(value), lock);
  }

  // How many messages the receiver has not taken yet: lets a sender that
  // outpaces its receiver hold back instead of piling them up.
  std::size_t queued() const {
    std::lock_guard lock(core_->mutex);
    return core_->queue.size();
  }

  // True while the receiving end still exists.
  bool receiver_alive() const {
    std::lock_guard lock(core_->mutex);
    return core_->receiver_alive;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(std::size_t);

  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    attach();
  }

  SendResult<T> queue_locked(T value, std::unique_lock<std::mutex>& lock) const {
    if (!core_->receiver_alive) return std::unexpected(std::move(value));
    core_->queue.push_back(std::move(value));
    if (core_->waker) core_->waker->signal();
    lock.unlock();
    core_->ready.notify_one();
    return {};
  }

  void attach() {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }

  void detach() {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
      if (last && core_->waker) core_->waker->signal();
    }
    if (last) core_->ready.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The one receiving end. Dropping it makes every later send fail and frees
// what is still queued.
template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : core_(std::move(other.core_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Takes the oldest message without waiting.
  TryRecv<T> try_recv() {
    std::lock_guard lock(core_->mutex);
    if (!core_->queue.empty()) return TryRecv<T>(std::in_place_index<0>, take());
    if (core_->senders == 0) return Disconnected{};
    return Empty{};
  }

  // From now on `waker` is signalled whenever a message comes or the last
  // sender goes; at once when either already happened. Handing over the
  // waker already installed changes nothing.
  void wake(std::shared_ptr<Waker> waker) {
    std::lock_guard lock(core_->mutex);
    if (core_->waker == waker) return;
    core_->waker = std::move(waker);
    if (core_->waker && (!core_->queue.empty() || core_->senders == 0)) core_->waker->signal();
  }

  // Waits up to `timeout` for a message. Waits beyond a year are cut to one,
  // so that no timeout can overflow the clock's arithmetic.
  template <class Rep, class Period>
  RecvFor<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    constexpr std::chrono::hours longest(24 * 365);
    const auto bounded = timeout < longest
                             ? std::chrono::duration_cast<std::chrono::nanoseconds>(timeout)
                             : std::chrono::nanoseconds(longest);
    std::unique_lock lock(core_->mutex);
    core_->ready.wait_for(lock, bounded,
                          [&] { return !core_->queue.empty() || core_->senders == 0; });
    if (!core_->queue.empty()) return RecvFor<T>(std::in_place_index<0>, take());
    if (core_->senders == 0) return Disconnected{};
    return Timeout{};
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>(std::size_t);

  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  T take() {
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    // A sender waits only on a full queue, so takes pass `room_at` before
    // it may go on.
    if (core_->waiting_senders > 0 && core_->queue.size() == core_->room_at) {
      core_->room.notify_all();
    }
    return value;
  }

  void close() {
    if (!core_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
    }
    // Senders waiting for room get their values back.
    core_->room.notify_all();
    // `dropped` is destroyed outside the lock: a queued value's destructor may
    // itself touch a channel.
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A new channel: one sending end (copy it for more) and the receiving end.
// At most `capacity` messages wait in it (at least one): a send beyond that
// waits until the receiver has taken half of them or goes.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace quendrix::sync

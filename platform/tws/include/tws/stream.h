#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quendrix::tws {

// Why a stream gave no message.
struct StreamEnd {
  enum class Reason {
    Finished,  // TWS marked the end of the answer
    Closed,    // the session ended: the peer closed it or the client was shut down
    Failed,    // TWS answered with an error, or a message could not be read
    TimedOut,  // only from next_for: nothing yet, the stream goes on
  };
  Reason reason = Reason::Closed;
  std::string text;

  bool is_timeout() const { return reason == Reason::TimedOut; }
  friend bool operator==(const StreamEnd&, const StreamEnd&) = default;
};

template <class T>
using StreamNext = std::expected<T, StreamEnd>;

namespace detail {

// What the connection needs of every mailbox when the session ends.
class MailboxBase {
 public:
  virtual ~MailboxBase() = default;
  virtual void end(StreamEnd why) = 0;
};

// Messages waiting for one stream, filled by the reader thread. Once ended it
// takes nothing more; what was queued before the end is still handed out.
template <class T>
class Mailbox final : public MailboxBase {
 public:
  // False once the mailbox has ended.
  bool push(T value) {
    {
      std::lock_guard lock(mutex_);
      if (end_) return false;
      queue_.push_back(std::move(value));
    }
    ready_.notify_all();
    return true;
  }

  // The first end wins; later ones are ignored.
  void end(StreamEnd why) override {
    {
      std::lock_guard lock(mutex_);
      if (end_) return;
      end_ = std::move(why);
    }
    ready_.notify_all();
  }

  bool ended() const {
    std::lock_guard lock(mutex_);
    return end_.has_value();
  }

  // How many messages wait to be taken.
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // True once TWS marked the answer complete.
  bool finished() const {
    std::lock_guard lock(mutex_);
    return end_ && end_->reason == StreamEnd::Reason::Finished;
  }

  std::optional<T> poll() {
    std::lock_guard lock(mutex_);
    return take_locked();
  }

  StreamNext<T> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return !queue_.empty() || end_.has_value(); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, ready)) {
        return std::unexpected(StreamEnd{StreamEnd::Reason::TimedOut, "timed out"});
      }
    } else {
      ready_.wait(lock, ready);
    }
    if (auto value = take_locked()) return std::move(*value);
    return std::unexpected(*end_);
  }

 private:
  std::optional<T> take_locked() {
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  std::optional<StreamEnd> end_;
};

}  // namespace detail

// The answers to one request, or a subscription, in arrival order. A stream
// keeps the session's inner connection, not the client handle: once the last
// client handle is gone the stream ends with Closed. Dropping the stream
// stops its delivery and sends TWS the request's cancel message when it has
// one and the session is still open.
template <class T>
class Stream {
 public:
  Stream(std::shared_ptr<detail::Mailbox<T>> mailbox, std::function<void()> on_drop)
      : mailbox_(std::move(mailbox)), on_drop_(std::move(on_drop)) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  Stream(Stream&& other) noexcept
      : mailbox_(std::move(other.mailbox_)), on_drop_(std::exchange(other.on_drop_, nullptr)) {}
  Stream& operator=(Stream&& other) noexcept {
    if (this != &other) {
      release();
      mailbox_ = std::move(other.mailbox_);
      on_drop_ = std::exchange(other.on_drop_, nullptr);
    }
    return *this;
  }
  ~Stream() { release(); }

  // Blocks until the next message or the end of the stream.
  StreamNext<T> next() { return mailbox_->wait_until(std::nullopt); }

  // As next(), but gives TimedOut when nothing came within the wait.
  template <class Rep, class Period>
  StreamNext<T> next_for(std::chrono::duration<Rep, Period> wait) {
    return next_until(std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait));
  }
  StreamNext<T> next_until(std::chrono::steady_clock::time_point deadline) {
    return mailbox_->wait_until(deadline);
  }

  // The next waiting message without waiting; nothing when none waits,
  // also after the end.
  std::optional<T> poll() { return mailbox_->poll(); }

  // True once the stream has ended (queued messages may still wait).
  bool ended() const { return mailbox_->ended(); }

  // How many messages wait to be taken.
  std::size_t waiting() const { return mailbox_->waiting(); }

 private:
  void release() {
    if (on_drop_) std::exchange(on_drop_, nullptr)();
    mailbox_.reset();
  }

  std::shared_ptr<detail::Mailbox<T>> mailbox_;
  std::function<void()> on_drop_;
};

}  // namespace quendrix::tws

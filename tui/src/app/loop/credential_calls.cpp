/*
 * Runs credential-store jobs on one detached worker thread that shares a Shared block with the
 * handle. submit queues a job under the mutex and either wakes the worker or starts it; the worker
 * pops jobs in order and pushes each answer back, signalling the waker; take_answers swaps the
 * answers out. The destructor sets closed, so the worker finishes what is queued and returns, and
 * the worker's own shared_ptr keeps Shared alive after the handle is gone.
 */
#include "app/loop/credential_calls.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace quendrix {

struct CredentialCalls::Shared {
  std::shared_ptr<keyring::CredentialStore> store;
  std::mutex mutex;
  std::condition_variable queued;
  std::deque<CredentialJob> jobs;
  std::vector<CredentialAnswer> answers;
  std::shared_ptr<sync::Waker> waker;
  // Set once a worker exists and never cleared, so later submits only notify it.
  bool running = false;
  bool closed = false;
};

namespace {

using Shared = CredentialCalls::Shared;

void answer(Shared& shared, CredentialAnswer reply) {
  std::lock_guard lock(shared.mutex);
  shared.answers.push_back(std::move(reply));
  // wake() installs the waker under the same lock and signals if answers already wait, so an
  // answer pushed around that moment is not left unsignalled.
  if (shared.waker) shared.waker->signal();
}

// Nothing escapes the thread: a job that throws answers nothing.
void run_one(Shared& shared, CredentialJob& job) {
  try {
    // A job that throws leaves no answer, so it stays counted in pending_.
    answer(shared, job(*shared.store));
  } catch (...) {
  }
}

void serve(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    CredentialJob job;
    {
      std::unique_lock lock(shared->mutex);
      shared->queued.wait(lock, [&] { return !shared->jobs.empty() || shared->closed; });
      // After closed, queued jobs still run; the worker returns only once the queue is empty.
      if (shared->jobs.empty()) return;
      job = std::move(shared->jobs.front());
      shared->jobs.pop_front();
    }
    run_one(*shared, job);
  }
}

}  // namespace

CredentialCalls::CredentialCalls(std::shared_ptr<keyring::CredentialStore> store)
    : shared_(std::make_shared<Shared>()) {
  shared_->store = std::move(store);
}

CredentialCalls::~CredentialCalls() {
  // A moved-from handle has no shared block and does nothing.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  shared_->queued.notify_one();
}

CredentialCalls::CredentialCalls(CredentialCalls&& other) noexcept
    : shared_(std::move(other.shared_)), pending_(std::exchange(other.pending_, 0)) {}

CredentialCalls& CredentialCalls::operator=(CredentialCalls&& other) noexcept {
  if (this != &other) {
    // The old state goes into a temporary whose destructor closes its queue, ending its worker.
    CredentialCalls gone(std::move(*this));
    shared_ = std::move(other.shared_);
    pending_ = std::exchange(other.pending_, 0);
  }
  return *this;
}

void CredentialCalls::wake(std::shared_ptr<sync::Waker> waker) {
  std::lock_guard lock(shared_->mutex);
  shared_->waker = std::move(waker);
  if (!shared_->answers.empty() && shared_->waker) shared_->waker->signal();
}

void CredentialCalls::submit(CredentialJob job) {
  ++pending_;
  std::unique_lock lock(shared_->mutex);
  shared_->jobs.push_back(std::move(job));
  if (shared_->running) {
    shared_->queued.notify_one();
    return;
  }
  try {
    // The lambda holds its own copy of shared_, keeping the block alive for the worker.
    std::thread([shared = shared_] { serve(shared); }).detach();
    shared_->running = true;
  } catch (const std::exception&) {
    // No thread to run it: it runs here, as it did before there was one.
    CredentialJob now = std::move(shared_->jobs.back());
    shared_->jobs.pop_back();
    // Unlocked first, because answer() locks the same non-recursive mutex.
    lock.unlock();
    run_one(*shared_, now);
  }
}

std::vector<CredentialAnswer> CredentialCalls::take_answers() {
  std::vector<CredentialAnswer> taken;
  {
    std::lock_guard lock(shared_->mutex);
    taken.swap(shared_->answers);
  }
  // The min keeps the unsigned count from wrapping below zero.
  pending_ -= std::min(pending_, taken.size());
  return taken;
}

CredentialJob read_credentials_job(std::uint64_t request) {
  return [request](keyring::CredentialStore& store) -> CredentialAnswer {
    auto read = read_credentials(store);
    if (read) return CredentialsRead{request, std::move(*read), false};
    // Only the store's NoAnswer kind sets the flag; other errors pass on without it.
    const bool no_answer = read.error().store_kind == keyring::StoreErrorKind::NoAnswer;
    return CredentialsRead{request, std::unexpected(std::move(read.error().error)), no_answer};
  };
}

namespace {

// Stores the pair; the answer says for whom (the dialog or the move).
template <class Answer>
CredentialJob storing_job(std::string username, std::string password) {
  // The pair is moved into the job, which holds it until the store call runs.
  return [username = std::move(username),
          password = std::move(password)](keyring::CredentialStore& store) -> CredentialAnswer {
    return Answer{save_credentials(store, username, password)};
  };
}

}  // namespace

CredentialJob save_credentials_job(std::string username, std::string password) {
  return storing_job<CredentialsSaved>(std::move(username), std::move(password));
}

CredentialJob move_credentials_job(std::string username, std::string password) {
  return storing_job<CredentialsMoved>(std::move(username), std::move(password));
}

}  // namespace quendrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/credentials.h"
#include "core_error.h"
#include "keyring/credential_store.h"
#include "sync/waker.h"

namespace quendrix {

// The answers of the credential-store calls, as the UI thread takes them.
struct CredentialsRead {
  std::uint64_t request = 0;
  Result<Credentials> credentials;
  bool no_answer = false;  // the store did not answer within its bound
};
struct CredentialsSaved {
  Result<void> saved;
};
struct CredentialsMoved {
  Result<void> stored;
};
using CredentialAnswer = std::variant<CredentialsRead, CredentialsSaved, CredentialsMoved>;
using CredentialJob = std::move_only_function<CredentialAnswer(keyring::CredentialStore&)>;

// Runs credential-store calls on a thread of its own, one after another in
// the order given, so that a store slow to answer holds neither the keys nor
// the screen. The thread is started on the first call and ends once this
// side is gone and the queue is empty.
class CredentialCalls {
 public:
  struct Shared;

  explicit CredentialCalls(std::shared_ptr<keyring::CredentialStore> store);
  ~CredentialCalls();
  CredentialCalls(CredentialCalls&&) noexcept;
  CredentialCalls& operator=(CredentialCalls&&) noexcept;

  // The waker is signalled whenever an answer comes.
  void wake(std::shared_ptr<sync::Waker> waker);
  void submit(CredentialJob job);
  // The answers that came since the last take, in order, without waiting.
  std::vector<CredentialAnswer> take_answers();
  // Calls given and not answered yet.
  std::size_t pending() const { return pending_; }

 private:
  std::shared_ptr<Shared> shared_;
  std::size_t pending_ = 0;
};

// The user name and password for the configuration dialog.
CredentialJob read_credentials_job(std::uint64_t request);
CredentialJob save_credentials_job(std::string username, std::string password);
CredentialJob move_credentials_job(std::string username, std::string password);

}  // namespace quendrix

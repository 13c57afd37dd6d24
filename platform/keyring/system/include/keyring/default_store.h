#pragma once

#include "keyring/credential_store.h"

namespace quendrix::keyring {

// The operating system's credential store, chosen on first use and kept for
// the rest of the process: the Secret Service here (a Windows build would
// return its credential-manager backend). Safe to use from several threads.
CredentialStore& default_store();

}  // namespace quendrix::keyring

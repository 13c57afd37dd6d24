#include "keyring/default_store.h"

#include "keyring/libsecret_store.h"

namespace quendrix::keyring {

// A function-local static built with the default bound on first call; every later call returns the
// same object.
CredentialStore& default_store() {
  static LibsecretStore store;
  return store;
}

}  // namespace quendrix::keyring

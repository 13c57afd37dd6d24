#pragma once

namespace quendrix {

// What a key handler did, as the run loop needs to know it. A handler that
// called the broker may have blocked on it: keys typed meanwhile are dropped,
// so a held key does not repeat a broker operation.
enum class KeyOutcome { Handled, BrokerCalled, Quit };

// BrokerCalled when `called` is true, else Handled.
constexpr KeyOutcome broker_called_if(bool called) {
  return called ? KeyOutcome::BrokerCalled : KeyOutcome::Handled;
}

}  // namespace quendrix

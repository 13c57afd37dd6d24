#pragma once

#include <string>

namespace quendrix::testing {

// Makes the next send(2) of exactly these bytes, anywhere in this test
// program, fail with ENOBUFS before any of them goes out: a write that
// fails with nothing sent while the connection stays up.
void fail_next_send_of(std::string bytes);

}  // namespace quendrix::testing

#pragma once

#include <string>
#include <vector>

namespace quendrix::testing {

// A CA and a server certificate signed by it, made fresh at run time (EC
// P-256), so no key material lives in the source tree.
struct TestCertificates {
  std::string ca_pem;
  std::string server_certificate_pem;
  std::string server_key_pem;
};

// `names` are the server certificate's DNS names or IP addresses. Throws
// std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates(const std::vector<std::string>& names);

}  // namespace quendrix::testing

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "certs/root_certificates.h"

namespace quendrix::certs {
namespace {

// Every block of the built-in set must load: one bad block would make TLS
// refuse every peer.
TEST(RootCertificates, EveryBuiltInBlockIsACertificateAuthority) {
  const std::string_view pem = builtin_root_certificates();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  ASSERT_NE(bio, nullptr);
  std::size_t loaded = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    EXPECT_NE(X509_check_ca(cert), 0);
    X509_free(cert);
    ++loaded;
  }
  BIO_free(bio);
  std::size_t blocks = 0;
  for (auto at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(loaded, blocks);
  EXPECT_GT(loaded, 50u);  // the public set, not an empty or truncated one
}

}  // namespace
}  // namespace quendrix::certs

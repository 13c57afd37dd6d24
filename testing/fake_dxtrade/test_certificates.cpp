/*
 * Generates a self-signed CA and a server certificate it signs at run time, each on a fresh P-256
 * key. It returns both certificates and the server key as PEM text. OpenSSL objects are held in
 * unique_ptrs with the Free deleter, so they are released on every exit, including when check
 * throws on a failed call. Both certificates are valid from one hour before creation to seven days
 * after. The server names fill subjectAltName, and the first one is also the CN.
 */
#include "fake_dxtrade/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <memory>
#include <stdexcept>

namespace quendrix::testing {
namespace {

// One overload per OpenSSL type lets the single Owned alias release keys, certificates, BIOs and
// extensions.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Owned<EVP_PKEY> make_key() {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The issuer is passed to the context so that extensions such as authority key identifier can read
// the CA's data. The extension is appended at the end (-1).
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

// Version 2 is the zero-based value for X.509 v3, which extensions need. Backdating notBefore by
// an hour keeps a slightly slow client clock from rejecting the certificate.
Owned<X509> make_certificate(EVP_PKEY* key, const std::string& common_name, long serial) {
  Owned<X509> cert(X509_new());
  check(cert != nullptr, "certificate");
  check(X509_set_version(cert.get(), 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  check(X509_set_pubkey(cert.get(), key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

std::string subject_alt_names(const std::vector<std::string>& names) {
  std::string list;
  for (const auto& name : names) {
    unsigned char ip[16];
    const bool is_ip =
        inet_pton(AF_INET, name.c_str(), ip) == 1 || inet_pton(AF_INET6, name.c_str(), ip) == 1;
    if (!list.empty()) list += ',';
    list += (is_ip ? "IP:" : "DNS:") + name;
  }
  return list;
}

// write must return 1 on success. The memory BIO's bytes are copied into the string before the BIO
// is freed.
template <class Write>
std::string to_pem(Write write) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  check(bio != nullptr && write(bio.get()) == 1, "PEM output");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificates make_test_certificates(const std::vector<std::string>& names) {
  // The first name becomes the CN, so at least one is required.
  check(!names.empty(), "no server name");
  auto ca_key = make_key();
  auto ca = make_certificate(ca_key.get(), "quendrix test CA", 1);
  // Making the issuer the CA's own subject makes it self-signed.
  check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes after all extensions because the signature covers them. The subject key
  // identifier set above is what the server's "keyid" authority identifier draws on.
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "CA signature");

  auto server_key = make_key();
  auto server = make_certificate(server_key.get(), names.front(), 2);
  check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_subject_alt_name, subject_alt_names(names));
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

  TestCertificates out;
  out.ca_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
  out.server_certificate_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
  // The null cipher writes the private key unencrypted.
  out.server_key_pem = to_pem([&](BIO* b) {
    return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return out;
}

}  // namespace quendrix::testing

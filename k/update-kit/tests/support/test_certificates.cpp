/*
 * Creates a throwaway certificate authority and a server certificate signed by it, all in memory.
 * The constructor makes both keys, then builds and signs the authority, then the server
 * certificate that refers to it, and finally stores the authority's certificate as PEM text.
 * use_server_certificate installs the server certificate and its key in a TLS context. Failures
 * caught by check are thrown as exceptions.
 */
#include "support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace update_test {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate setup failed: ") + what);
}

// The context gives OpenSSL both certificates, from which it computes values such as "hash" and
// "keyid:always". The subject's public key must therefore be set already, and the authority needs
// its key identifier before the server certificate refers to it. X509_add_ext stores a copy, so
// ext is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
  X509* cert = X509_new();
  check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from one hour ago until one day ahead, so a slightly slow clock does not reject it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A null issuer makes the certificate name itself as issuer, as the authority does.
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  return cert;
}

}  // namespace

struct TestCertificates::Keys {
  EVP_PKEY* ca_key = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* leaf_key = nullptr;
  X509* leaf = nullptr;
  // The free functions accept null, so a constructor that throws halfway still releases whatever
  // it had made.
  ~Keys() {
    X509_free(leaf);
    EVP_PKEY_free(leaf_key);
    X509_free(ca);
    EVP_PKEY_free(ca_key);
  }
};

TestCertificates::TestCertificates(std::vector<std::string> leaf_names)
    : keys_(std::make_unique<Keys>()) {
  Keys& k = *keys_;
  k.ca_key = EVP_EC_gen("P-256");
  k.leaf_key = EVP_EC_gen("P-256");
  check(k.ca_key != nullptr && k.leaf_key != nullptr, "key");

  k.ca = make_certificate(k.ca_key, "Update kit test authority", nullptr, 1);
  add_extension(k.ca, k.ca, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(k.ca, k.ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(k.ca, k.ca, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the extensions; one added later would
  // invalidate it.
  check(X509_sign(k.ca, k.ca_key, EVP_sha256()) > 0, "sign authority");

  k.leaf = make_certificate(k.leaf_key, "update kit test server", k.ca, 2);
  std::string names;
  for (const auto& n : leaf_names) names += (names.empty() ? "" : ",") + n;
  add_extension(k.leaf, k.ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(k.leaf, k.ca, NID_ext_key_usage, "serverAuth");
  add_extension(k.leaf, k.ca, NID_subject_alt_name, names);
  add_extension(k.leaf, k.ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(k.leaf, k.ca_key, EVP_sha256()) > 0, "sign server certificate");

  BIO* bio = BIO_new(BIO_s_mem());
  check(bio != nullptr && PEM_write_bio_X509(bio, k.ca) == 1, "PEM");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own memory, so the text is copied before the BIO is freed.
  ca_pem_.assign(data, static_cast<std::size_t>(length));
  BIO_free(bio);
}

TestCertificates::~TestCertificates() = default;

void TestCertificates::use_server_certificate(SSL_CTX* ctx) const {
  // The context takes its own references, so it may outlive this object. With the certificate set
  // first, OpenSSL checks the key against it.
  check(SSL_CTX_use_certificate(ctx, keys_->leaf) == 1, "use certificate");
  check(SSL_CTX_use_PrivateKey(ctx, keys_->leaf_key) == 1, "use key");
}

}  // namespace update_test

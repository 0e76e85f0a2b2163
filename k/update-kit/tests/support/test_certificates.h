#pragma once
// A certificate authority and a server certificate made in memory for one test
// run (EC P-256, valid from an hour ago for a day). No key ever reaches a file.

#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace update_test {

class TestCertificates {
 public:
  // `leaf_names` are subject alternative names of the server certificate, as
  // OpenSSL writes them: "IP:127.0.0.1", "DNS:localhost".
  explicit TestCertificates(std::vector<std::string> leaf_names = {"IP:127.0.0.1",
                                                                   "DNS:localhost"});
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // The authority's certificate, the trust anchor a test client is given.
  const std::string& ca_pem() const { return ca_pem_; }
  // Installs the server certificate and its key into a server context.
  void use_server_certificate(SSL_CTX* ctx) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::string ca_pem_;
};

}  // namespace update_test

/*
 * Hashes bytes with OpenSSL's SHA-256. The context is started by the constructor, fed by update
 * and started afresh by finish, so one object can hash several messages in turn.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/invariant.h"

namespace base {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  // EVP_MD_CTX_free accepts null, so a State whose context was not allocated can still be
  // destroyed.
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {

// OpenSSL fails here only when it cannot allocate a few hundred bytes or has no
// SHA-256 at all; neither leaves anything sensible to continue with.
void start(EVP_MD_CTX* ctx) {
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
    base::fail_invariant("SHA-256 is unavailable in libcrypto");
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) base::fail_invariant("SHA-256 is unavailable in libcrypto");
  start(state_->ctx);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::update(std::span<const std::byte> bytes) {
  // An empty span may have a null data pointer and adds nothing to the hash.
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
  // A finalised context takes no more data until it is initialised again.
  start(state_->ctx);
  return digest;
}

Sha256Digest sha256(std::span<const std::byte> bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    // High four bits first: 0xAF becomes "af".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace base

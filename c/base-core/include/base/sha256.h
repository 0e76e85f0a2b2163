#pragma once
// SHA-256, streamed or over a whole buffer, and the lowercase hexadecimal text in
// which the suite stores and compares every digest (model identities, installer
// records). [any thread]

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace base {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Feed bytes in any number of pieces, then take the digest; the hasher then
// starts afresh. Holds no more than the hash state, whatever the input's size.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;

  void update(std::span<const std::byte> bytes);
  void update(std::span<const unsigned char> bytes) { update(std::as_bytes(bytes)); }
  Sha256Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const std::byte> bytes);

// "00ff…": two lowercase hexadecimal digits per byte.
std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace base

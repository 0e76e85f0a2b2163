#pragma once
// Standard base64 (RFC 4648 alphabet "A–Z a–z 0–9 + /", "=" padding) in its one
// canonical form. The decoder is strict: it accepts only what the encoder writes, so a
// text that decodes always re-encodes to itself. [any thread]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Length of the encoded text of `bytes` bytes: 4 · ceil(bytes / 3).
constexpr std::size_t base64_encoded_length(std::size_t bytes) noexcept {
  return (bytes / 3 + (bytes % 3 != 0 ? 1 : 0)) * 4;
}

// The padded base64 text of `bytes`.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// The bytes of a canonical base64 text. Every fault has its own message:
//   "invalid length N (not a multiple of 4)"
//   "invalid symbol 0xHH at offset N"        (outside the alphabet, or "=" inside data)
//   "invalid padding at offset N"            (more than two "=", or data after "=")
//   "non-zero trailing bits in symbol 'c' at offset N"
// An empty text is zero bytes.
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace base

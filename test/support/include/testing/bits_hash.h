#pragma once
// FNV-1a over the bit patterns of samples and counters, bytes least significant
// first: the digest the bit-exactness tests record.

#include <bit>
#include <cstdint>
#include <span>

namespace testing_support {

// FNV's 64-bit offset basis and prime.
inline constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// The seed the recorded render hashes were made with: the offset basis short of its
// last digit. Changing it would change every recorded value, so it stays.
inline constexpr std::uint64_t kBitsHashSeed = 1469598103934665603ull;

struct BitsHash {
  std::uint64_t h = kBitsHashSeed;

  void add_byte(std::uint64_t byte) { h = (h ^ (byte & 0xFF)) * kFnvPrime; }
  void add(std::uint32_t v) {
    for (int b = 0; b < 4; ++b) add_byte(v >> (8 * b));
  }
  void add(std::uint64_t v) {
    for (int b = 0; b < 8; ++b) add_byte(v >> (8 * b));
  }
  void add(float x) { add(std::bit_cast<std::uint32_t>(x)); }
  void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
  void add(std::span<const float> xs) {
    for (const float x : xs) add(x);
  }
};

}  // namespace testing_support

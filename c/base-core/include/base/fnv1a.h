#pragma once
// FNV-1a in 32 and 64 bits, for short deterministic hashes (thread-name suffixes,
// noise seeds, widget ids, font subset tags). Not for anything an attacker chooses.
// [any thread]

#include <cstdint>
#include <string_view>

namespace base {

inline constexpr std::uint32_t kFnv1aOffsetBasis = 2166136261u;
inline constexpr std::uint32_t kFnv1aPrime = 16777619u;

// Continues `hash` over the bytes of `bytes`; a fresh hash starts at the offset basis.
constexpr std::uint32_t fnv1a32(std::string_view bytes,
                                std::uint32_t hash = kFnv1aOffsetBasis) noexcept {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnv1aPrime;
  }
  return hash;
}

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1a64Prime = 0x100000001b3ull;

// One byte into a 64-bit hash.
constexpr std::uint64_t fnv1a64_byte(std::uint64_t hash, std::uint8_t byte) noexcept {
  return (hash ^ byte) * kFnv1a64Prime;
}

// Continues `hash` over the bytes of `bytes`; a fresh hash starts at the offset basis.
constexpr std::uint64_t fnv1a64(std::string_view bytes,
                                std::uint64_t hash = kFnv1a64OffsetBasis) noexcept {
  for (unsigned char c : bytes) hash = fnv1a64_byte(hash, c);
  return hash;
}

}  // namespace base

#pragma once
// 32-bit FNV-1a, for short deterministic hashes (thread-name suffixes, noise seeds).
// Not for anything an attacker chooses. [any thread]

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

}  // namespace base

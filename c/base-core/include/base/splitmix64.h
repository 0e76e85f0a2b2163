#pragma once
// SplitMix64: the suite's one seeded generator and 64-bit mixer. Exports dither
// with it and harmony voices draw their variation from it, so a seed gives the
// same bits on every machine. All arithmetic wraps modulo 2^64.

#include <cstdint>

namespace base {

inline constexpr std::uint64_t kSplitMix64Increment = 0x9E3779B97F4A7C15ull;

// The generator's finaliser: a bijective mix of all 64 bits.
constexpr std::uint64_t splitmix64_mix(std::uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

// The top 53 bits of `x` scaled into [0, 1): every value is an exact double.
constexpr double unit_interval_from_bits(std::uint64_t x) noexcept {
  return static_cast<double>(x >> 11) * 0x1.0p-53;
}

class SplitMix64 {
 public:
  explicit constexpr SplitMix64(std::uint64_t seed) noexcept : state_(seed) {}

  // Advances the state by the increment and returns its mix.
  constexpr std::uint64_t next() noexcept {
    state_ += kSplitMix64Increment;
    return splitmix64_mix(state_);
  }
  // next() as a double in [0, 1).
  constexpr double next_unit() noexcept { return unit_interval_from_bits(next()); }

  constexpr std::uint64_t state() const noexcept { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace base

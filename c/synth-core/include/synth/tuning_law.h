#pragma once
// The exponential tuning law of the modular oscillators.

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

namespace synth {

// Owned by the calling node: the last semitone sum (binary32 bit pattern) and
// 2^(sum / 12) for it. The owner keeps the pair consistent.
struct TuningCache {
  std::uint32_t semitone_bits = 0;  // the pattern of +0.0
  float multiplier = 1.0f;
};

// 2^(semitones / 12) in binary32 through a one-entry cache (`bits` the pattern of the
// last semitone value, `ratio` its power): the exponential runs again only when the
// value's bits change.
inline float cached_semitone_ratio(std::uint32_t& bits, float& ratio, float semitones) noexcept {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(semitones);
  if (b != bits) {
    bits = b;
    ratio = std::exp2(semitones / 12.0f);
  }
  return ratio;
}

struct TuningLaw {
  // [audio thread] inputs: note frequency Hz, transpose input semitones, linear FM
  // Hz. parameters: "Frequency ratio", "Transpose" (semitones), "Fine tune"
  // (cents). Returns linear FM + note x ratio x 2^(clamp(semitones, +-192) / 12);
  // the exponential is recomputed only when the semitone sum changes. Slices of
  // fewer than three values are a broken invariant and abort.
  static float frequency(TuningCache& cache, std::span<const float> inputs,
                         std::span<const float> parameters) noexcept;
};

}  // namespace synth

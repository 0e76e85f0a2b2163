#pragma once
// The exponential tuning law of the modular oscillators.

#include <cstdint>
#include <span>

namespace synth {

// Owned by the calling node: the last semitone sum (binary32 bit pattern) and
// 2^(sum / 12) for it. The owner keeps the pair consistent.
struct TuningCache {
  std::uint32_t semitone_bits = 0;  // the pattern of +0.0
  float multiplier = 1.0f;
};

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

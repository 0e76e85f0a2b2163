#pragma once
// SincInterpolator: reads up to two channels at a fractional position, one value
// per call, with a 32-tap Blackman-windowed sinc tabulated at 257 fractional offsets
// (0/256 … 256/256) and blended linearly between neighbouring rows. No state between
// calls: one interpolator serves any number of readers.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace resample {

inline constexpr std::size_t kInterpolatorTaps = 32;
inline constexpr std::size_t kInterpolatorRows = 257;

// Row `row` (0..256) for offset row/256 at `cutoff` (fraction of the source
// Nyquist): window × sinc in double, divided by the row's sum, stored as float.
std::array<float, kInterpolatorTaps> sinc_row(std::size_t row, double cutoff);

struct InterpolatedPair {
  float first;
  float second;
};

class SincInterpolator {
 public:
  // `ratio`: source samples advanced per output sample. Nothing when it is not finite
  // or not above 0. Cutoff 0.9 / max(ratio, 1). [worker]
  static std::optional<SincInterpolator> create(double ratio);

  // Both channels at offset f (0..1, clamped; NaN reads as 0) from the integer
  // position; tap k reads the sample at offset k − 15, so the caller passes offsets
  // −15..+16. A mono caller passes zeros as the second channel. Never allocates.
  // [any thread]
  InterpolatedPair interpolate(std::span<const float, kInterpolatorTaps> first,
                               std::span<const float, kInterpolatorTaps> second,
                               double f) const noexcept;

  double cutoff() const noexcept { return cutoff_; }
  std::span<const float, kInterpolatorTaps> row(std::size_t r) const noexcept {
    return std::span<const float, kInterpolatorTaps>(table_.data() + r * kInterpolatorTaps,
                                                     kInterpolatorTaps);
  }

 private:
  SincInterpolator() = default;
  double cutoff_ = 0.9;
  std::vector<float> table_;  // 257 rows × 32 taps
};

}  // namespace resample

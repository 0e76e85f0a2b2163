#include "bass/bass_pitch.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/saturate.h"
#include "spectrum/pitch_profile.h"
#include "spectrum/total_order.h"

namespace spectrum {

namespace {

constexpr float kSqrt2 = 1.4142135f;
constexpr float kOctaveTolerance = 1.0221924f;  // 38 cents
// The share of the strongest magnitude up to a peak's octave below which the
// peak is a fading tail rather than a bass note.
constexpr float kTailShare = 0.05f;

}  // namespace

std::optional<int> bass_pitch_class(const BassPeakInput& in) {
  const auto& mag = in.magnitudes;
  const auto& harm = in.harmonic;
  const std::size_t n = mag.size();
  const std::size_t k = in.bin;
  const float m = mag[k];
  const float h = harm[k];
  if (!(in.frequency <= 350.0f)) return std::nullopt;
  if (!(m >= 0.003f * in.max_magnitude && m > kEnergyFloor)) return std::nullopt;
  if (!(h >= 0.1f * m)) return std::nullopt;
  const float nearest = std::round(in.midi);
  if (!(std::abs(in.midi - nearest) <= 0.3f)) return std::nullopt;

  std::array<float, 9> window{};
  const std::size_t lo = k >= 4 ? k - 4 : 0;
  const std::size_t hi = std::min(k + 4, n - 1);
  std::size_t count = 0;
  for (std::size_t i = lo; i <= hi; ++i) window[count++] = mag[i];
  const float median = total_order_median(std::span(window.data(), count));
  if (!(m >= 4.0f * median)) return std::nullopt;
  if (!(m >= 1.6f * std::sqrt(mag[k - 1] * mag[k + 1]))) return std::nullopt;

  const std::size_t from = base::saturating_floor<std::size_t>(in.frequency / kSqrt2 / in.bin_hz);
  const std::size_t to = std::min(
      base::saturating_add(base::saturating_ceil<std::size_t>(in.frequency * kSqrt2 / in.bin_hz),
                           std::size_t{1}),
      n);
  float neighbourhood = 0.0f;
  for (std::size_t i = from; i < to; ++i) neighbourhood = std::fmax(neighbourhood, harm[i]);
  if (!(h >= 0.035f * neighbourhood)) return std::nullopt;

  // The faint tail of an earlier, lower note (or a rumble below the music) is not
  // the bass that sounds now: a peak far weaker than what sounds above it within
  // its own octave is passed over. A true fundamental weaker than its own 2nd
  // harmonic loses nothing by this, the octave above names the same pitch class.
  const std::size_t octave = std::min(
      base::saturating_add(
          base::saturating_ceil<std::size_t>(in.frequency * 2.0f * kOctaveTolerance / in.bin_hz),
          std::size_t{1}),
      n);
  float above = 0.0f;
  for (std::size_t i = k + 1; i < octave; ++i) above = std::fmax(above, mag[i]);
  if (!(m >= kTailShare * above)) return std::nullopt;

  const int midi = base::saturating_cast<int>(nearest);
  return ((midi % 12) + 12) % 12;
}

}  // namespace spectrum

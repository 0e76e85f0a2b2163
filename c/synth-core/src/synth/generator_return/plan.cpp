#include <cmath>
#include <numbers>

#include "base/bessel.h"
#include "synth/generator_return.h"
#include "synth/numeric.h"

namespace synth {

namespace {

// Kaiser window value at s = β sqrt(1 − r²), as the binary32 quotient of the two
// series.
float kaiser(float s, double beta) noexcept {
  return static_cast<float>(base::bessel_i0_series(static_cast<double>(s))) /
         static_cast<float>(base::bessel_i0_series(beta));
}

float window_argument(float t, float half_width, float beta) noexcept {
  const float r = t / half_width;
  const float inside = 1.0f - r * r;
  return std::sqrt(inside > 0.0f ? inside : 0.0f) * beta;
}

// Lowpass tap n at offset n - 39.
float return_lowpass_tap(std::size_t n) noexcept {
  const float t = static_cast<float>(n) + -39.0f;
  const float h = t == 0.0f ? 0.435f : std::sin(t * 1.3665929f) / (t * std::numbers::pi_v<float>);
  return h * kaiser(window_argument(t, 39.0f, 7.0f), 7.0);
}

}  // namespace

std::array<float, kHalfbandTaps> design_halfband_taps() {
  std::array<float, kHalfbandTaps> taps;
  for (std::size_t j = 0; j < kHalfbandTaps; ++j) {
    const float t = static_cast<float>(2 * j) + -23.0f;
    const float h = t == 0.0f ? 0.5f : std::sin(t * 1.5707964f) / (t * std::numbers::pi_v<float>);
    taps[j] = h * kaiser(window_argument(t, 23.0f, 8.0f), 8.0);
  }
  return taps;
}

std::vector<float> design_return_lowpass(std::size_t length) {
  std::vector<float> taps(length);
  for (std::size_t n = 0; n < length; ++n) taps[n] = return_lowpass_tap(n);
  return taps;
}

GeneratorReturnPlan GeneratorReturnPlan::build() {
  GeneratorReturnPlan plan;
  const auto halfband = design_halfband_taps();
  for (std::size_t j = 0; j < kHalfbandTaps; ++j) plan.values[j] = halfband[j];
  // Tap by tap into the plan itself: a prepared instrument's build allocates only the
  // blocks its resource plan charges.
  for (std::size_t n = 0; n < kReturnLowpassTaps; ++n)
    plan.values[kHalfbandTaps + n] = return_lowpass_tap(n);
  return plan;
}

}  // namespace synth

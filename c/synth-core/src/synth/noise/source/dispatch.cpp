/*
 * Builds a bank of geometrically spaced noise sections with its first coefficients, and renders
 * noise in place through either the retuner or the shelves.
 */
#include <cmath>

#include "base/cpu_features.h"
#include "synth/noise.h"
#include "synth/physical_noise.h"

namespace synth {

NoiseBank NoiseBank::build(std::uint32_t sections, double low_hz, double high_hz, double a,
                           double x) noexcept {
  const std::uint32_t features = base::cpu_features();
  return build(sections, low_hz, high_hz, a, x, (features & base::kCpuAvx) != 0,
               (features & base::kCpuAvx512f) != 0);
}

NoiseBank NoiseBank::build(std::uint32_t sections, double low_hz, double high_hz, double a,
                           double x, bool has_avx, bool has_avx512f) noexcept {
  NoiseBank bank;
  bank.count = sections == 0 ? 1 : (sections > 32 ? 32 : sections);
  bank.a = a;
  bank.b = 1.0;
  bank.x = x;
  // Five sections from 100 to 1600 give 16^(1/4) = 2, hence 100, 200, 400, 800, 1600. A single
  // section skips the division by zero and sits at low_hz.
  const double ratio =
      bank.count > 1 ? std::pow(high_hz / low_hz, 1.0 / static_cast<double>(bank.count - 1)) : 1.0;
  double f = low_hz;
  for (std::uint32_t k = 0; k < bank.count; ++k) {
    bank.freqs[k] = f;
    f *= ratio;
  }
  bank.form = choose_noise_retuner(bank.count, has_avx, has_avx512f);
  // Preparing with b = 1 fills the cache for later retunes and makes v equal h, so sections start
  // with the identity numerator.
  const NoiseRetuneRequest request{bank.freqs, a, 1.0, x, bank.count, true};
  retune_noise_sections(bank.form, request, bank.cache, bank.coefficients);
  return bank;
}

void retuned_noise_render(PhysicalNoiseSpectrum& retuner, NoiseOutput out) noexcept {
  for (float& sample : out.samples) sample = retuner.process(sample);
}

void NoiseSource::render(NoiseSource& source, NoiseOutput out) noexcept {
  // A retuner replaces the shelves entirely, so their states do not advance meanwhile.
  if (source.retuner) {
    retuned_noise_render(*source.retuner, out);
    return;
  }
  for (float& sample : out.samples) sample = source.shelves.process(sample);
}

}  // namespace synth

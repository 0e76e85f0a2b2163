#include <cmath>

#include "base/cpu_features.h"
#include "synth/noise.h"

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
  const double ratio =
      bank.count > 1 ? std::pow(high_hz / low_hz, 1.0 / static_cast<double>(bank.count - 1)) : 1.0;
  double f = low_hz;
  for (std::uint32_t k = 0; k < bank.count; ++k) {
    bank.freqs[k] = f;
    f *= ratio;
  }
  bank.form = choose_noise_retuner(bank.count, has_avx, has_avx512f);
  const NoiseRetuneRequest request{bank.freqs, a, 1.0, x, bank.count, true};
  retune_noise_sections(bank.form, request, bank.cache, bank.coefficients);
  return bank;
}

void retuned_noise_render(RetunedNoise& retuned, WhiteNoise& white, NoiseOutput out) noexcept {
  NoiseBank& bank = retuned.bank;
  if (retuned.scale != bank.b) {
    bank.b = retuned.scale;
    const NoiseRetuneRequest request{bank.freqs, bank.a, bank.b, bank.x, bank.count, false};
    retune_noise_sections(bank.form, request, bank.cache, bank.coefficients);
  }
  for (float& sample : out.samples) {
    double x = static_cast<double>(white.next());
    for (std::uint32_t s = 0; s < bank.count; ++s) {
      NoiseCoefficients& k = bank.coefficients[s];
      // Transposed direct form II; k2 and k3 are the two memories.
      const double y = k[4] * x + k[2];
      k[2] = k[5] * x - k[0] * y + k[3];
      k[3] = k[6] * x - k[1] * y;
      x = y;
    }
    if (!std::isfinite(x)) {
      for (std::uint32_t s = 0; s < bank.count; ++s) {
        bank.coefficients[s][2] = 0.0;
        bank.coefficients[s][3] = 0.0;
      }
      x = 0.0;
    }
    sample = static_cast<float>(x);
  }
}

void NoiseSource::render(NoiseSource& source, NoiseOutput out) noexcept {
  if (source.retuner != nullptr) {
    retuned_noise_render(*source.retuner, source.white, out);
    return;
  }
  for (float& sample : out.samples) sample = source.shelves.process(source.white.next());
}

}  // namespace synth

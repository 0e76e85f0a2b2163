#include <algorithm>
#include <array>
#include <cmath>

#include "spectrum/total_order.h"
#include "tonality/harmonic_persistence.h"

namespace tonality {

std::vector<std::vector<float>> harmonic_persistence(std::span<const fft::SpectrumFrame> frames,
                                                     std::size_t lo, std::size_t hi) {
  constexpr float kSmallestNormal = 1.1754944e-38f;  // 2^-126
  std::vector<std::vector<float>> out;
  out.reserve(frames.size());
  if (frames.empty()) return out;
  std::size_t n = frames.front().magnitudes.size();
  for (const auto& f : frames) n = std::min(n, f.magnitudes.size());

  const std::size_t count = frames.size();
  std::array<float, 7> in_time{};
  std::array<float, 17> in_frequency{};
  for (std::size_t t = 0; t < count; ++t) {
    const auto& x = frames[t].magnitudes;
    std::vector<float> result(x.size(), 0.0f);
    if (n > 0) {
      const std::size_t last = std::min(hi, n - 1);
      const std::size_t t0 = t >= 3 ? t - 3 : 0;
      const std::size_t t1 = std::min(t + 3, count - 1);
      for (std::size_t k = lo; k <= last; ++k) {
        std::size_t m = 0;
        for (std::size_t u = t0; u <= t1; ++u) in_time[m++] = frames[u].magnitudes[k];
        const float h = spectrum::total_order_median(std::span(in_time.data(), m));
        m = 0;
        const std::size_t k0 = k >= 8 ? k - 8 : 0;
        const std::size_t k1 = std::min(k + 8, n - 1);
        for (std::size_t j = k0; j <= k1; ++j) in_frequency[m++] = x[j];
        const float p = spectrum::total_order_median(std::span(in_frequency.data(), m));
        const float h2 = h * h;
        result[k] = x[k] * h2 / std::fmax(h2 + p * p, kSmallestNormal);
      }
    }
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace tonality

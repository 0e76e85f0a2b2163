#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "fx/cabinet_response.h"

namespace fx {

namespace {

constexpr std::size_t kBins = 257;
// The phasors are rotated sample by sample and set exactly again this often,
// which keeps their drift far below single-precision rounding.
constexpr std::size_t kReseed = 1024;
constexpr double kSilent = 0x1p-23;

}  // namespace

std::array<double, kBins> magnitude_response(std::span<const float> h) {
  // Bins side by side: each keeps its phasor e^(-i k pi i / 256) for sample i.
  std::array<double, kBins> step_c{}, step_s{}, c{}, s{}, re{}, im{};
  for (std::size_t k = 0; k < kBins; ++k) {
    const double w = static_cast<double>(k) * std::numbers::pi / 256.0;
    step_c[k] = std::cos(w);
    step_s[k] = std::sin(w);
  }
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (i % kReseed == 0) {
      for (std::size_t k = 0; k < kBins; ++k) {
        const double a =
            static_cast<double>(i) * (static_cast<double>(k) * std::numbers::pi / 256.0);
        c[k] = std::cos(a);
        s[k] = std::sin(a);
      }
    }
    const double x = h[i];
    for (std::size_t k = 0; k < kBins; ++k) {
      re[k] += x * c[k];
      im[k] -= x * s[k];
      const double next_c = c[k] * step_c[k] - s[k] * step_s[k];
      s[k] = s[k] * step_c[k] + c[k] * step_s[k];
      c[k] = next_c;
    }
  }
  std::array<double, kBins> magnitude{};
  for (std::size_t k = 0; k < kBins; ++k) magnitude[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  return magnitude;
}

void normalize_cabinet_impulse(std::span<float> h, std::uint32_t sample_rate) {
  if (h.empty()) return;
  const auto m = magnitude_response(h);
  const double peak = *std::max_element(m.begin(), m.end());
  if (peak <= kSilent) return;

  const double nyquist = static_cast<double>(std::max<std::uint32_t>(sample_rate, 8000)) * 0.5;
  const auto lo = base::saturating_round<std::size_t>(150.0 / nyquist * 256.0);
  const auto hi = base::saturating_round<std::size_t>(4000.0 / nyquist * 256.0);
  const std::size_t start = lo == 0 ? 1 : std::min<std::size_t>(lo, 254);
  const std::size_t end = hi > start ? std::min<std::size_t>(hi, 256) : start + 1;
  std::array<double, kBins> band{};
  const std::size_t count = end - start + 1;
  std::copy(m.begin() + start, m.begin() + end + 1, band.begin());
  std::sort(band.begin(), band.begin() + count);
  const double median = band[count / 2];

  double scale = 1.0 / std::max(median, kSilent);
  if (peak * scale > 3.5) scale = 3.5 / peak;
  const float s = static_cast<float>(scale);
  for (float& x : h) x *= s;
}

}  // namespace fx

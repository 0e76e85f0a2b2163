/*
 * Scales an impulse response in place so that its median magnitude between about 150 and 4000 Hz
 * becomes one, unless that would lift its highest peak above 3.5. The magnitudes come from a
 * direct Fourier sum at 257 evenly spaced frequencies from zero to half the sample rate, which
 * reads its cosines and sines from one shared table.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "fx/cabinet_response.h"

namespace fx {

namespace {

constexpr std::size_t kBins = 257;
constexpr std::size_t kPeriod = 512;  // e^(-i k pi n / 256) repeats every 512 samples
constexpr double kSilent = 0x1p-23;

struct Twiddles {
  std::array<double, kPeriod> cos{}, sin{};
};

const Twiddles& twiddles() {
  static const Twiddles table = [] {
    Twiddles t;
    for (std::size_t m = 0; m < kPeriod; ++m) {
      const double w = static_cast<double>(m) * std::numbers::pi / 256.0;
      t.cos[m] = std::cos(w);
      t.sin[m] = std::sin(w);
    }
    return t;
  }();
  return table;
}

}  // namespace

std::array<double, kBins> magnitude_response(std::span<const float> h) {
  // Every frequency k pi / 256 turns a whole number of times in 512 samples,
  // so the sum over the impulse equals the sum over the impulse folded onto
  // 512 samples: 257 x 512 terms whatever the length, with exact twiddles.
  std::array<double, kPeriod> folded{};
  for (std::size_t i = 0; i < h.size(); ++i) folded[i % kPeriod] += h[i];
  const std::size_t used = std::min(h.size(), kPeriod);
  const Twiddles& t = twiddles();
  std::array<double, kBins> magnitude{};
  for (std::size_t k = 0; k < kBins; ++k) {
    double re = 0.0, im = 0.0;
    for (std::size_t j = 0; j < used; ++j) {
      // The angle index wraps onto the table: k = 3 and j = 200 give 600, which reads entry 88.
      const std::size_t m = (k * j) % kPeriod;
      re += folded[j] * t.cos[m];
      im -= folded[j] * t.sin[m];
    }
    magnitude[k] = std::sqrt(re * re + im * im);
  }
  return magnitude;
}

void normalize_cabinet_impulse(std::span<float> h, std::uint32_t sample_rate) {
  if (h.empty()) return;
  const auto m = magnitude_response(h);
  const double peak = *std::max_element(m.begin(), m.end());
  // A nearly silent response stays as it is, since there is no level to scale from.
  if (peak <= kSilent) return;

  const double nyquist = static_cast<double>(std::max<std::uint32_t>(sample_rate, 8000)) * 0.5;
  const auto lo = base::saturating_round<std::size_t>(150.0 / nyquist * 256.0);
  const auto hi = base::saturating_round<std::size_t>(4000.0 / nyquist * 256.0);
  // Bin 0 is kept out of the band, and the limits leave at least two bins inside the array. At
  // 48000 Hz, 1.6 and 42.67 round to bins 2 and 43, so 42 bins are sorted and entry 21 is the
  // median.
  const std::size_t start = lo == 0 ? 1 : std::min<std::size_t>(lo, 254);
  const std::size_t end = hi > start ? std::min<std::size_t>(hi, 256) : start + 1;
  std::array<double, kBins> band{};
  const std::size_t count = end - start + 1;
  std::copy(m.begin() + start, m.begin() + end + 1, band.begin());
  std::sort(band.begin(), band.begin() + count);
  const double median = band[count / 2];

  double scale = 1.0 / std::max(median, kSilent);
  // The peak limit wins over the median: median 0.5 and peak 4 would give scale 2 and a peak of 8,
  // so the scale drops to 0.875.
  if (peak * scale > 3.5) scale = 3.5 / peak;
  const float s = static_cast<float>(scale);
  for (float& x : h) x *= s;
}

}  // namespace fx

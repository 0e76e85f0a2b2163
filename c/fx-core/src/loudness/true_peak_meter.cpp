#include "fx/loudness/true_peak_meter.h"

#include <cmath>
#include <numbers>

namespace fx::loudness {
namespace {

using Table = std::array<std::array<float, TruePeakMeter::kTaps>, TruePeakMeter::kPhases>;

double sinc(double x) {
  if (std::abs(x) < 1e-8) return 1.0;
  return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

Table build_table() {
  Table table{};
  constexpr int kHalf = int(TruePeakMeter::kTaps / 2);
  for (unsigned i = 0; i < TruePeakMeter::kPhases; ++i) {
    std::array<double, TruePeakMeter::kTaps> c{};
    double sum = 0.0;
    for (int k = -kHalf; k <= kHalf; ++k) {
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / kHalf);
      c[unsigned(k + kHalf)] = sinc(i / double(TruePeakMeter::kPhases) + k) * window;
      sum += c[unsigned(k + kHalf)];
    }
    const double scale = std::abs(sum) > 1e-9 ? 1.0 / sum : 1.0;
    for (unsigned j = 0; j < TruePeakMeter::kTaps; ++j) table[i][j] = float(c[j] * scale);
  }
  return table;
}

}  // namespace

const Table& true_peak_coefficients() noexcept {
  static const Table table = build_table();
  return table;
}

float TruePeakMeter::push(float x) noexcept {
  ring_[position_] = x;
  ring_[position_ + kTaps] = x;
  position_ = position_ + 1 == kTaps ? 0 : position_ + 1;
  const float* window = ring_.data() + position_;  // oldest first
  const Table& table = true_peak_coefficients();
  float peak = 0.0f;
  for (const auto& phase : table) {
    float y = 0.0f;
    for (unsigned j = 0; j < kTaps; ++j) y += window[j] * phase[j];
    // Written so that a NaN point never replaces the peak.
    if (std::abs(y) > peak) peak = std::abs(y);
  }
  return peak;
}

}  // namespace fx::loudness

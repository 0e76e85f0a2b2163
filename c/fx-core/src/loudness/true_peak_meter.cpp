/*
 * Estimates the peak between samples by interpolating each channel sample stream at kPhases points
 * per sample with windowed-sinc filters. The coefficients are built once per table and shared by
 * all meters; push then needs only the ring and one pass over the taps.
 */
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
      // A Hann window, which falls to zero at the outermost taps. The loop fills the array exactly
      // only while kTaps is odd.
      const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * k / kHalf);
      c[unsigned(k + kHalf)] = sinc(i / double(TruePeakMeter::kPhases) + k) * window;
      sum += c[unsigned(k + kHalf)];
    }
    // Scales each phase to a tap sum of 1, so a constant input keeps its level at every
    // interpolated point.
    const double scale = std::abs(sum) > 1e-9 ? 1.0 / sum : 1.0;
    for (unsigned j = 0; j < TruePeakMeter::kTaps; ++j) table[i][j] = float(c[j] * scale);
  }
  return table;
}

// Taps outer, phases inner: the four phases of one tap accumulate side by side.
using TapTable = std::array<std::array<float, TruePeakMeter::kPhases>, TruePeakMeter::kTaps>;

const TapTable& tap_table() {
  static const TapTable taps = [] {
    TapTable t{};
    const Table phases = build_table();
    for (unsigned i = 0; i < TruePeakMeter::kPhases; ++i)
      for (unsigned j = 0; j < TruePeakMeter::kTaps; ++j) t[j][i] = phases[i][j];
    return t;
  }();
  return taps;
}

}  // namespace

const Table& true_peak_coefficients() noexcept {
  static const Table table = build_table();
  return table;
}

TruePeakMeter::TruePeakMeter() noexcept {
  (void)tap_table();  // built here, never on the audio thread
}

float TruePeakMeter::push(float x) noexcept {
  ring_[position_] = x;
  // Each sample is stored twice, kTaps apart, so the latest kTaps samples can be read as one
  // contiguous run from any position without wrapping.
  ring_[position_ + kTaps] = x;
  position_ = position_ + 1 == kTaps ? 0 : position_ + 1;
  const float* window = ring_.data() + position_;  // oldest first
  const TapTable& taps = tap_table();
  std::array<float, kPhases> y{};
  for (unsigned j = 0; j < kTaps; ++j)
    for (unsigned i = 0; i < kPhases; ++i) y[i] += window[j] * taps[j][i];
  float peak = 0.0f;
  // Written so that a NaN point never replaces the peak.
  for (float v : y)
    if (std::abs(v) > peak) peak = std::abs(v);
  return peak;
}

}  // namespace fx::loudness

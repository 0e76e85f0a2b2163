/*
 * Turns raw spectrum settings into ones a filter design can use: finite, inside a band limit taken
 * from the sample rate, and with ordered edges.
 */
#include <algorithm>
#include <cmath>

#include "synth/noise.h"
#include "synth/numeric.h"

namespace synth {

SpectrumGeometry SpectrumGeometry::sanitized(double sample_rate) const noexcept {
  // At 44100 Hz the limit is 19845 Hz; the negated test below also rejects a NaN rate.
  const float limit = std::min(static_cast<float>(0.45 * sample_rate), 20000.0f);
  if (!(limit >= 1.0f)) invariant_failure("spectrum geometry: the band limit fell below 1 Hz");
  const auto edge = [limit](float v, float fallback) {
    return std::isfinite(v) ? std::clamp(v, 1.0f, limit) : std::min(limit, fallback);
  };
  const float low = edge(low_edge, 20.0f);
  const float high = edge(high_edge, 20000.0f);
  SpectrumGeometry g;
  g.low_edge = std::min(low, high);
  g.high_edge = std::max(low, high);
  g.slope = std::isfinite(slope) ? std::clamp(slope, -6.0f, 6.0f) : -3.0103f;
  g.reference = edge(reference, 1000.0f);
  return g;
}

}  // namespace synth

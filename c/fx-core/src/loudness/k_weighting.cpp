/*
 * Derives the two K-weighting biquads, a high shelf followed by a high-pass, for a given sample
 * rate through the tangent-warped bilinear transform.
 */
#include "fx/loudness/k_weighting.h"

#include <cmath>
#include <numbers>

namespace fx::loudness {

KWeightingCoefficients k_weighting_coefficients(double rate) noexcept {
  // NaN is replaced first because it would pass through both comparisons below unchanged.
  if (std::isnan(rate)) rate = 48000.0;
  rate = rate < 8000.0 ? 8000.0 : rate > 768000.0 ? 768000.0 : rate;
  KWeightingCoefficients c;
  {
    const double k = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    const double q = 0.7071752369554196;
    const double vh = 1.5848647011308556;
    const double vb = 1.2587209302325617;
    // Dividing by a0 leaves the leading feedback coefficient at an implied 1. The shelf's gain is
    // 1 at DC and vh at half the sample rate.
    const double a0 = 1.0 + k / q + k * k;
    c.shelf.b0 = (vh + vb * k / q + k * k) / a0;
    c.shelf.b1 = 2.0 * (k * k - vh) / a0;
    c.shelf.b2 = (vh - vb * k / q + k * k) / a0;
    c.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
    c.shelf.a2 = (1.0 - k / q + k * k) / a0;
  }
  {
    const double k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    // The high-pass keeps its unnormalised numerator: its gain is 1 in the pass band.
    c.high_pass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  }
  return c;
}

}  // namespace fx::loudness

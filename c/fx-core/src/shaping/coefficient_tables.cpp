/*
 * Appends ranges of computed coefficients to the caller's vector, keeping what it already holds.
 * The two formant tables include index i1, while oversampler_taps stops before it.
 */
#include "fx/coefficient_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

void formant_normaliser_table(std::vector<float>& out, std::int64_t i0, std::int64_t i1,
                              std::int64_t n) {
  const double pi = std::numbers::pi;
  for (std::int64_t k = i0; k <= i1; ++k) {
    const double x = static_cast<double>(k) / static_cast<double>(n);
    out.push_back(static_cast<float>(
        1.0 / ((2.0 / pi) * std::sin(pi * x) + (1.0 - 2.0 * x) * std::cos(pi * x))));
  }
}

void formant_taper_table(std::vector<float>& out, std::int64_t i0, std::int64_t i1,
                         std::int64_t n) {
  if (n == 0) n = 1;
  const float pi = std::numbers::pi_v<float>;
  for (std::int64_t k = i0; k <= i1; ++k) {
    // Stays at 1 up to 55% of n, then falls as a squared cosine to 0 at n; at 77.5% u is 0.5 and
    // the value 0.5.
    const float u = std::max(0.0f, (static_cast<float>(k) / static_cast<float>(n) - 0.55f) / 0.45f);
    const float c = std::cos(u * pi / 2.0f);
    out.push_back(c * c);
  }
}

void oversampler_taps(std::vector<float>& out, std::int64_t i0, std::int64_t i1, float centre,
                      float normaliser) {
  const float pi = std::numbers::pi_v<float>;
  for (std::int64_t k = i0; k < i1; ++k) {
    const float e = static_cast<float>(k) - centre;
    // At the centre the quotient would be 0/0; 0.435 is its limit, 1.3665929 / pi.
    const float sinc = e == 0.0f ? 0.435f : std::sin(1.3665929f * e) / (pi * e);
    const float ratio = e / centre;
    const float x = std::sqrt(std::max(0.0f, 1.0f - ratio * ratio)) * 7.0f;
    const float bessel = static_cast<float>(bessel_i0_series(x));
    out.push_back(sinc * bessel / normaliser);
  }
}

}  // namespace fx

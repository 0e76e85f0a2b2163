/*
 * Sums the absolute differences of two harmonic lists, real and imaginary parts alike, in interval
 * arithmetic, and returns the upper end of twice that sum, so rounding does not make the distance
 * too small.
 */
#include "synth/wavetable/harmonic_distance.h"

namespace synth {

namespace {

using dsp::Enclosure;

Enclosure absolute(Enclosure e) noexcept {
  if (e.lower >= 0.0) return e;
  if (e.upper <= 0.0) return {-e.upper, -e.lower};
  // The interval straddles zero, so the smallest magnitude is 0 and the larger end wins: [-3, 2]
  // becomes [0, 3].
  return {0.0, -e.lower > e.upper ? -e.lower : e.upper};
}

// Adds |x - y| to the sum; equal parts add nothing, so equal lists stay exactly zero.
void add_part(Enclosure& sum, double x, double y) noexcept {
  if (x == y) return;
  const Enclosure t = absolute(Enclosure::sub(Enclosure::point(x), Enclosure::point(y)));
  sum = Enclosure::sparse_add(sum, t);
}

}  // namespace

double harmonic_distance(std::span<const dsp::HarmonicCoefficient> a,
                         std::span<const dsp::HarmonicCoefficient> b) noexcept {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  Enclosure sum{0.0, 0.0};
  for (std::size_t k = 0; k < n; ++k) {
    // The shorter list is padded with default coefficients up to the longer one's length.
    const dsp::HarmonicCoefficient x = k < a.size() ? a[k] : dsp::HarmonicCoefficient{};
    const dsp::HarmonicCoefficient y = k < b.size() ? b[k] : dsp::HarmonicCoefficient{};
    add_part(sum, x.re, y.re);
    add_part(sum, x.im, y.im);
  }
  if (sum.is_exact_zero()) return 0.0;
  return Enclosure::mul(sum, {2.0, 2.0}).upper;
}

}  // namespace synth

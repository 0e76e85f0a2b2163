/*
 * Encloses the sine and cosine of a small angle by their alternating power series, then turns the
 * pair by quarter turns. The kernel sums a fixed number of terms, widens each sum by its first
 * omitted term and clamps it to [-1, 1]. The square is clamped to at most 1, so the enclosures are
 * valid only for angles within [-1, 1]; larger ones must be reduced first, with the removed
 * quarter turns passed to the rotation.
 */
#include <cstdint>

#include "dsp/enclosure.h"
#include "dsp/invariant.h"
#include "dsp/spectral_proof/trig.h"

namespace dsp {
namespace {

bool finite_ordered(Enclosure e) {
  return e.lower - e.lower == 0.0 && e.upper - e.upper == 0.0 && e.lower <= e.upper;
}

// term x square / divisor: the enclosure product, then both bounds divided by the
// positive integer divisor, each step rounded outward.
Enclosure next_term(Enclosure term, Enclosure square, double divisor) {
  const Enclosure product = Enclosure::mul(term, square);
  const Enclosure t = Enclosure::round_outward(product.lower / divisor, product.upper / divisor);
  if (!finite_ordered(t)) invariant_failure("small-angle series term is not a finite enclosure");
  return t;
}

// The ends swap to stay ordered, and changing a sign never rounds.
Enclosure negate(Enclosure e) {
  return {-e.upper, -e.lower};
}

// If the comparison fails, as it does for NaN, the whole line is clamped to [-1, 1], which still
// holds the value.
Enclosure widen_and_clamp(Enclosure sum, double tail) {
  const double lo = sum.lower - tail;
  const double hi = sum.upper + tail;
  const Enclosure e = hi >= lo ? Enclosure::round_outward(lo, hi) : Enclosure::whole();
  return Enclosure::clamp_to(e, {-1.0, 1.0});
}

}  // namespace

SinCos sin_cos_kernel(Enclosure x) noexcept {
  // Smallest and largest absolute value over the angle.
  double low, high;
  if (x.lower >= 0.0) {
    low = x.lower;
    high = x.upper;
  } else if (x.upper <= 0.0) {
    low = -x.upper;
    high = -x.lower;
  } else {
    low = 0.0;
    high = -x.lower > x.upper ? -x.lower : x.upper;
  }
  // The square, clamped into [0, 1] so that term magnitudes only shrink.
  double s0 = low * low, s1 = high * low, s2 = high * high;
  double sq_lo = s0, sq_hi = s0;
  for (double v : {s1, s2}) {
    if (v < sq_lo) sq_lo = v;
    if (v > sq_hi) sq_hi = v;
  }
  const Enclosure square = Enclosure::clamp_to(Enclosure::round_outward(sq_lo, sq_hi), {0.0, 1.0});

  Enclosure sine_sum = x, sine_term = x;
  Enclosure cosine_sum{1.0, 1.0}, cosine_term{1.0, 1.0};
  for (std::uint32_t i = 3; i <= 31; i += 2) {
    sine_term = next_term(sine_term, square, static_cast<double>(i * (i - 1)));
    cosine_term = next_term(cosine_term, square, static_cast<double>((i - 1) * (i - 2)));
    // The terms carry their own sign: subtracting x^3/6 and then negating it makes the next term
    // -x^5/120, whose subtraction adds.
    sine_sum = Enclosure::sub(sine_sum, sine_term);
    cosine_sum = Enclosure::sub(cosine_sum, cosine_term);
    sine_term = negate(sine_term);
    cosine_term = negate(cosine_term);
  }
  // The first omitted terms, x^33/33! and x^32/32!, bound the alternating tails.
  const double sine_tail = Enclosure::magnitude(next_term(sine_term, square, 33.0 * 32.0));
  const double cosine_tail = Enclosure::magnitude(next_term(cosine_term, square, 32.0 * 31.0));
  if (!(sine_tail >= 0.0) || !(cosine_tail >= 0.0)) {
    invariant_failure("small-angle series tail is not a finite bound");
  }
  return {widen_and_clamp(sine_sum, sine_tail), widen_and_clamp(cosine_sum, cosine_tail)};
}

// Returns the sine and cosine of the angle plus quadrant quarter turns; quadrant 1 maps (s, c) to
// (c, -s).
SinCos rotate_quadrant(Enclosure s, Enclosure c, std::uint32_t quadrant) noexcept {
  auto exact_negation = [](Enclosure e) {
    if (!finite_ordered(e)) invariant_failure("quarter-turn rotation needs a finite enclosure");
    return negate(e);
  };
  switch (quadrant % 4) {
    case 0:
      return {s, c};
    case 1:
      return {c, exact_negation(s)};
    case 2:
      return {exact_negation(s), exact_negation(c)};
    default:
      return {exact_negation(c), s};
  }
}

}  // namespace dsp

/*
 * Integrates a carrier's harmonic series over the intervals of a block, giving eight enclosed
 * channels per interval. For each harmonic it sums the components' coefficients, computes one set
 * of moments from the phase step, and then turns a rotation from interval to interval, adding the
 * product of coefficient, rotation and moments. Errors travel with the values, as interval bounds
 * or as the rotation's radius. Work counters are raised along the way and are kept when the series
 * declines.
 */
#include <algorithm>
#include <cmath>

#include "dsp/spectral_proof/bernstein_moments.h"
#include "dsp/spectral_proof/trig.h"
#include "synth/phase_reconstruction/integration/affine/carrier.h"

namespace synth {

namespace {

using dsp::ComplexBox;
using dsp::Enclosure;

bool finite(const Enclosure& e) noexcept {
  return std::isfinite(e.lower) && std::isfinite(e.upper);
}

// An exact zero factor gives an exact zero, with no outward rounding, even if the other factor is
// not finite. Later steps rely on this to recognise terms that vanish.
Enclosure zero_mul(Enclosure a, Enclosure b) noexcept {
  if (a.is_exact_zero() || b.is_exact_zero()) return {0.0, 0.0};
  return Enclosure::mul(a, b);
}

// Subtracting an exact zero returns a with its bounds untouched instead of widening them.
Enclosure zero_sub(Enclosure a, Enclosure b) noexcept {
  return b.is_exact_zero() ? a : Enclosure::sub(a, b);
}

Enclosure zero_add(Enclosure a, Enclosure b) noexcept {
  return Enclosure::sparse_add(a, b);
}

// The larger distance from m to a bound of e, each by Enclosure::sub at its outer bound.
double radius_about(Enclosure e, double m) noexcept {
  const double below = Enclosure::sub(Enclosure::point(m), Enclosure::point(e.lower)).upper;
  const double above = Enclosure::sub(Enclosure::point(e.upper), Enclosure::point(m)).upper;
  return below > above ? below : above;
}

// A rotation kept as a plain point (c, s), with radius bounding the error of cosine and sine
// together. Defaults are placeholders: the code builds it from rotation_of().
struct Rotation {
  double c = 0.0;
  double s = 0.0;
  double radius = 0.0;
};

// Midpoints and radius of a (cos, sin) pair of enclosures; nothing when not usable.
std::optional<Rotation> rotation_of(const dsp::TurnSinCos& t) noexcept {
  if (!t.present) return std::nullopt;
  const double c = t.cosine.upper * 0.5 + t.cosine.lower * 0.5;
  const double s = t.sine.upper * 0.5 + t.sine.lower * 0.5;
  // The midpoints must lie in [-1, 1]; the cap on the radius below depends on it.
  if (!std::isfinite(c) || !std::isfinite(s) || std::abs(c) > 1.0 || std::abs(s) > 1.0) {
    return std::nullopt;
  }
  const double rc = radius_about(t.cosine, c);
  const double rs = radius_about(t.sine, s);
  // Adding the two radii, rounded up, gives one number that bounds the error of either coordinate.
  const double r = Enclosure::add(Enclosure::point(rc), Enclosure::point(rs)).upper;
  if (!std::isfinite(r) || !(r >= 0.0)) return std::nullopt;
  // True and stored coordinates both lie in [-1, 1], so each differs by at most 2 and the sum by
  // at most 4. A larger radius would add no information.
  return Rotation{c, s, std::min(r, 4.0)};
}

PhaseMixtureIntegrationError budget_error(std::uint64_t first,
                                          const PhaseMixtureWork& work) noexcept {
  return {PhaseMixtureFailure::WorkBudgetExceeded, first, 0.0, 1.0, work};
}

}  // namespace

// Ordinary complex product on enclosures. The zero-aware helpers keep a purely real or purely
// imaginary factor from widening the parts it does not affect.
ComplexBox complex_enclosure_mul(const ComplexBox& a, const ComplexBox& b) noexcept {
  return {zero_sub(zero_mul(a.re, b.re), zero_mul(a.im, b.im)),
          zero_add(zero_mul(a.re, b.im), zero_mul(a.im, b.re))};
}

namespace {

// The per-interval phase step s (turns) and its angle theta = 2 pi s, with the moments'
// tolerance per harmonic.
struct SeriesSteps {
  double tol_h = 0.0;
  Enclosure s{0.0, 0.0};
  Enclosure theta{0.0, 0.0};
};

// None when the scaled level, the tolerance or the angle is not usable.
std::optional<SeriesSteps> series_steps(double scale_g, double accuracy,
                                        const AffineCarrier& carrier) noexcept {
  const double level = std::abs(carrier.level);
  const double aj = zero_mul(Enclosure::point(level), Enclosure::point(scale_g)).upper;
  if (!std::isfinite(aj)) return std::nullopt;
  const double scaled_target = 0.0625 * accuracy;
  // The floor of 1 prevents a division by a tiny level and keeps a quiet carrier from loosening
  // the tolerance. With accuracy 0.016 and a scaled level of 2, the tolerance is 0.001 / 2 =
  // 0.0005; with a level of 0.1 it stays 0.001. The lower bound is taken so that rounding can only
  // tighten it.
  const double denominator = std::max(aj, 1.0);
  const double tol_h = Enclosure::div(Enclosure::round_outward(scaled_target, scaled_target),
                                      Enclosure::point(denominator))
                           .lower;
  // The negated comparison also declines a NaN, and a tolerance that has underflowed to zero.
  if (!(tol_h > 0.0) || !std::isfinite(tol_h)) return std::nullopt;
  const std::optional<Enclosure> pi = dsp::pi_enclosure();
  if (!pi) return std::nullopt;
  // Moving each bound one step outward keeps 2 pi inside the enclosure.
  const Enclosure two_pi{dsp::next_down(2.0 * pi->lower), dsp::next_up(2.0 * pi->upper)};
  // An exactly zero slope keeps the step exactly zero, so a still phase integrates with
  // the exact moments.
  const Enclosure s = carrier.slope == 0.0
                          ? Enclosure{0.0, 0.0}
                          : Enclosure::div(Enclosure::point(carrier.slope), Enclosure::point(32.0));
  const Enclosure theta = zero_mul(two_pi, s);
  if (!finite(theta)) return std::nullopt;
  return SeriesSteps{tol_h, s, theta};
}

// Harmonic h's coefficient summed over the weighted components; none when not finite.
std::optional<ComplexBox> harmonic_coefficient(std::span<const CarrierComponent> components,
                                               std::size_t h) noexcept {
  ComplexBox C{{0.0, 0.0}, {0.0, 0.0}};
  for (const CarrierComponent& c : components) {
    // A component with fewer harmonics contributes nothing at h, and one with an exactly zero
    // weight is skipped before its coefficients are read.
    if (c.harmonics.size() <= h || c.weight.is_exact_zero()) continue;
    C.re = zero_add(C.re, Enclosure::sparse_scale(c.weight, c.harmonics[h].re));
    C.im = zero_add(C.im, Enclosure::sparse_scale(c.weight, c.harmonics[h].im));
  }
  if (!finite(C.re) || !finite(C.im)) return std::nullopt;
  return C;
}

// Adds the harmonic's share at the rotation `at` to an interval's channels; false when a
// value is not finite.
bool add_interval(const ComplexBox& C, const dsp::BernsteinMoments& moments, const Rotation& at,
                  std::array<Enclosure, 8>& channels) noexcept {
  const double r = at.radius;
  if (!std::isfinite(r) || !(r >= 0.0)) return false;
  const Enclosure unit{-1.0, 1.0};
  const Enclosure spread{-r, r};
  // The spread may push the bounds past 1 in size, which a cosine or sine cannot reach, so they
  // are cut back to [-1, 1].
  const Enclosure cos_n = Enclosure::clamp_to(Enclosure::add(Enclosure::point(at.c), spread), unit);
  const Enclosure sin_n = Enclosure::clamp_to(Enclosure::add(Enclosure::point(at.s), spread), unit);
  if (!finite(cos_n) || !finite(sin_n)) return false;
  const ComplexBox z = complex_enclosure_mul(C, {cos_n, sin_n});
  bool all_finite = true;
  for (std::size_t j = 0; j < 8; ++j) {
    // The real part of z times the moment. Doubling it below accounts for the conjugate term,
    // since a number plus its conjugate is twice its real part.
    const Enclosure real =
        zero_sub(zero_mul(z.re, moments.moments[j].re), zero_mul(z.im, moments.moments[j].im));
    Enclosure& channel = channels[j];
    channel = zero_add(channel, zero_mul(Enclosure{2.0, 2.0}, real));
    // The loop finishes even after a value fails; the caller then drops the whole result, so
    // partly updated channels are not used.
    all_finite = all_finite && finite(channel);
  }
  return all_finite;
}

// Turns the rotation `at` by one interval's `step`, its radius grown by both radii, their
// product and the rounding of the turn (at most 4); false when a value is not finite.
bool advance(Rotation& at, const Rotation& step) noexcept {
  // The old values are copied first because at.c and at.s are overwritten before the error terms
  // are complete.
  const double sc = at.c;
  const double ss = at.s;
  const double r = at.radius;
  const double wc = step.c;
  const double ws = step.s;
  const double rho = step.radius;
  // P encloses the exact product of the two stored points, and so serves as the reference for
  // measuring the rounding of the plain arithmetic below.
  const ComplexBox P = complex_enclosure_mul({Enclosure::point(sc), Enclosure::point(ss)},
                                             {Enclosure::point(wc), Enclosure::point(ws)});
  if (!finite(P.re) || !finite(P.im)) return false;
  const double c_next = wc * sc - ss * ws;
  const double s_next = sc * ws + wc * ss;
  if (!std::isfinite(c_next) || !std::isfinite(s_next)) return false;
  at.c = std::min(1.0, std::max(-1.0, c_next));
  at.s = std::min(1.0, std::max(-1.0, s_next));
  // Measured after the clamp, so the distance moved by clamping is included along with the
  // rounding.
  const double e = dsp::next_up(radius_about(P.re, at.c) + radius_about(P.im, at.s));
  // With r = 0.001 and rho = 0.002 the radius grows to 0.003 + 0.000002 + e. The radius does not
  // shrink from turn to turn, except through the cap of 4.
  const Enclosure grown =
      Enclosure::add(Enclosure::add(Enclosure::add(Enclosure::point(r), Enclosure::point(rho)),
                                    Enclosure::round_outward(r * rho, r * rho)),
                     Enclosure::point(e));
  if (!std::isfinite(grown.upper) || !(grown.upper >= 0.0)) return false;
  at.radius = std::min(grown.upper, 4.0);
  return true;
}

}  // namespace

// Returns channels for intervals first to end - 1; the others stay zero. An empty value means the
// series cannot be bounded here, and an error means that a work counter is full.
AffineSeriesOutcome AffineCarrier::harmonic_series(double scale_g, double accuracy,
                                                   const AffineCarrier& carrier,
                                                   std::span<const CarrierComponent> components,
                                                   std::uint64_t first, std::uint64_t end,
                                                   PhaseMixtureWork& work) noexcept {
  const std::optional<AffineChannels> declined;
  AffineChannels channels{};
  // The cap keeps n within the block's 32 intervals, whatever end was passed.
  end = std::min<std::uint64_t>(end, 32);
  const std::optional<SeriesSteps> steps = series_steps(scale_g, accuracy, carrier);
  if (!steps) return declined;

  std::size_t harmonic_count = 0;
  for (const CarrierComponent& c : components)
    harmonic_count = std::max(harmonic_count, c.harmonics.size());

  for (std::size_t h = 0; h < harmonic_count; ++h) {
    const std::optional<ComplexBox> C = harmonic_coefficient(components, h);
    if (!C) return declined;
    // A harmonic that cancels or is absent is skipped before it is charged to the work counters.
    if (C->re.is_exact_zero() && C->im.is_exact_zero()) continue;
    if (work.affine_harmonics == UINT32_MAX) return std::unexpected(budget_error(first, work));
    work.affine_harmonics += 1;

    // Index 0 holds the first harmonic, so h = 2 runs at three times the carrier's phase, step and
    // angle.
    const double k = static_cast<double>(h + 1);
    const Enclosure kt = Enclosure::sparse_scale(steps->theta, k);
    const Enclosure kp = Enclosure::sparse_scale(carrier.phase, k);
    const Enclosure ks = Enclosure::sparse_scale(steps->s, k);
    // The moments depend on the step angle and not on where an interval starts, so one set serves
    // the whole block; the rotation supplies the start phase.
    const dsp::BernsteinMoments moments = dsp::bernstein_fourier_moments(kt, steps->tol_h);
    const std::uint64_t terms = std::uint64_t{work.affine_series_terms} + moments.terms;
    // Terms are charged before ok is looked at, so a failed moment computation still counts as
    // work. On overflow the counter is left at its largest value.
    if (terms > UINT32_MAX) {
      work.affine_series_terms = UINT32_MAX;
      return std::unexpected(budget_error(first, work));
    }
    work.affine_series_terms = static_cast<std::uint32_t>(terms);
    if (moments.ok == 0) return declined;

    const std::optional<Rotation> start =
        rotation_of(dsp::turn_sincos_interval(kp.lower, kp.upper));
    if (!start) return declined;
    const std::optional<Rotation> step = rotation_of(dsp::turn_sincos_interval(ks.lower, ks.upper));
    if (!step) return declined;
    Rotation at = *start;
    // The walk starts at interval 0 even when first is later, because the rotation is reached by
    // repeated turns. With first = 3 and end = 5 it turns four times and adds at n = 3 and 4. No
    // turn is made after the last interval, so an unneeded one cannot cause a decline.
    for (std::uint64_t n = 0; n < end; ++n) {
      if (n >= first && !add_interval(*C, moments, at, channels[n])) return declined;
      if (n + 1 < end && !advance(at, *step)) return declined;
    }
  }
  return channels;
}

}  // namespace synth

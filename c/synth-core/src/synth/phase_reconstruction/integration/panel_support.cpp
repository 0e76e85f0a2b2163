/*
 * Supplies the interval pieces around a panel: Bernstein weights, error widening, a budget for
 * boundary panels, prepared Taylor slots and a remainder bound. Products and sums in mass_weights
 * follow an exact-zero rule, so a zero factor stays zero. BoundaryBudget carries state from one
 * panel to the next, while the other functions depend on their arguments alone.
 */
#include "synth/phase_reconstruction/integration/panel_support.h"

#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {
namespace {

using dsp::Enclosure;

constexpr Enclosure kUnit{0.0, 1.0};

Enclosure clamp01(Enclosure x) noexcept {
  return Enclosure::clamp_to(x, kUnit);
}

// Zero rule: an exactly zero factor gives [0, 0], an exactly zero term gives the other.
bool is_zero(Enclosure x) noexcept {
  return x.upper == 0.0 && x.lower == 0.0;
}
Enclosure zmul(Enclosure a, Enclosure b) noexcept {
  if (is_zero(a) || is_zero(b)) return {0.0, 0.0};
  return Enclosure::mul(a, b);
}
Enclosure zadd(Enclosure a, Enclosure b) noexcept {
  if (is_zero(a)) return b;
  if (is_zero(b)) return a;
  return Enclosure::add(a, b);
}

bool finite(double x) noexcept {
  return std::isfinite(x);
}

Enclosure absolute(Enclosure e) noexcept {
  if (e.lower >= 0.0) return e;
  if (e.upper <= 0.0) return {-e.upper, -e.lower};
  return {0.0, -e.lower > e.upper ? -e.lower : e.upper};
}

}  // namespace

// Encloses the integral over [a, b] of each degree-7 Bernstein function, for 0 <= a <= b <= 1. On
// [a, b] the integral is (b - a) / 8 times the sum of eight local coefficients, and round j finds
// one of them with j factors at b and 7 - j at a. For a = 0, b = 0.5, k = 0 the sum is 1 + 1/2 +
// ... + 1/128 = 1.9921875, and times 0.0625 that gives 0.12451171875.
Channels mass_weights(double a, double b) noexcept {
  Channels w{};
  if (a == b) return w;
  if (a == 0.0 && b == 1.0) {
    w.fill(Enclosure{0.125, 0.125});
    return w;
  }
  const Enclosure lo = Enclosure::point(a);
  const Enclosure hi = Enclosure::point(b);
  Channels sums{};
  for (int j = 0; j < 8; ++j) {
    Channels v{};
    v[0] = {1.0, 1.0};
    for (int s = 0; s < 7; ++s) {
      const Enclosure x = s < j ? hi : lo;
      const Enclosure u = clamp01(Enclosure::sub({1.0, 1.0}, x));
      const Enclosure p = x;
      // Runs downwards so that v[e - 1] is still the value from the previous factor.
      for (int e = s + 1; e >= 1; --e) v[e] = clamp01(zadd(zmul(v[e], u), zmul(v[e - 1], p)));
      v[0] = clamp01(zmul(v[0], u));
    }
    for (int k = 0; k < 8; ++k) sums[k] = zadd(sums[k], v[k]);
  }
  const Enclosure h = zmul(clamp01(Enclosure::sub(hi, lo)), {0.125, 0.125});
  // Over the whole of [0, 1] each function integrates to 1/8, so a part of it cannot exceed 0.125.
  for (int k = 0; k < 8; ++k) w[k] = Enclosure::clamp_to(zmul(sums[k], h), {0.0, 0.125});
  return w;
}

// Admission is all or nothing: the new sums are built in a local array and stored after all eight
// channels pass, so a refused panel leaves the budget unchanged. Sums take the upper end, so
// rounding cannot understate the spent total.
bool BoundaryBudget::admit(const Channels& channels) noexcept {
  if (admitted >= max_admitted) return false;
  for (const Enclosure& c : channels) {
    if (!finite(c.lower) || !finite(c.upper)) return false;
  }
  const std::array<double, 8> r = channel_radii(channels);
  std::array<double, 8> sums{};
  for (std::size_t k = 0; k < 8; ++k) {
    sums[k] = Enclosure::add(Enclosure::point(radius_sums[k]), Enclosure::point(r[k])).upper;
    if (r[k] > panel_bound || !finite(sums[k]) || sums[k] > total_bound) return false;
  }
  radius_sums = sums;
  admitted += 1;
  return true;
}

// Channels are widened in place, so a false return can leave some of them already changed and the
// caller must drop them.
bool inflate_channels(Channels& channels, const std::array<double, 8>& radii) noexcept {
  for (std::size_t k = 0; k < 8; ++k) {
    const double r = radii[k];
    if (!finite(r) || r < 0.0) return false;
    channels[k] = Enclosure::add(channels[k], {-r, r});
  }
  for (const Enclosure& c : channels) {
    if (!finite(c.lower) || !finite(c.upper)) return false;
  }
  return true;
}

// A count outside 1 to 4 returns the slots as constructed, whereas a short span or a null among
// the counted components is an invariant failure. Components are prepared together, in one call
// per count.
std::array<dsp::TaylorSlot, 4> prepare_taylor_components(
    std::span<const dsp::HarmonicSeries* const> components, std::uint32_t n, double x_lo,
    double x_hi) noexcept {
  std::array<dsp::TaylorSlot, 4> slots{};
  if (n < 1 || n > 4) return slots;
  if (components.size() < n) dsp::invariant_failure("fewer mixture components than counted");
  for (std::uint32_t i = 0; i < n; ++i) {
    if (components[i] == nullptr) dsp::invariant_failure("a counted mixture component is missing");
  }
  const auto& c = components;
  switch (n) {
    case 1:
      slots[0] = dsp::prepare_taylor(*c[0], x_lo, x_hi);
      break;
    case 2: {
      const auto s = dsp::prepare_taylor(*c[0], *c[1], x_lo, x_hi);
      slots[0] = s[0];
      slots[1] = s[1];
      break;
    }
    case 3: {
      const auto s = dsp::prepare_taylor(*c[0], *c[1], *c[2], x_lo, x_hi);
      for (int i = 0; i < 3; ++i) slots[i] = s[i];
      break;
    }
    default: {
      const auto s = dsp::prepare_taylor(*c[0], *c[1], *c[2], *c[3], x_lo, x_hi);
      for (int i = 0; i < 4; ++i) slots[i] = s[i];
      break;
    }
  }
  // The unused slots repeat the last prepared one but are never taken as present.
  for (std::uint32_t i = n; i < 4; ++i) {
    slots[i] = slots[n - 1];
    slots[i].present = 0;
  }
  return slots;
}

// Bounds c * (g + h) + |e| * (h + l * x) plus a rounding allowance. With x = 2, c = 0.5, e = [-1,
// 0.5], g = 3, h = 1 and l = 0.25 this is 2 + 1 * 1.5, so k comes out just above 3.5.
RemainderBound candidate_remainder_bound(Enclosure x, Enclosure c, Enclosure e, double g, double h,
                                         double l) noexcept {
  const Enclosure G = Enclosure::point(g);
  const Enclosure H = Enclosure::point(h);
  const Enclosure L = Enclosure::point(l);
  const Enclosure abs_e = absolute(e);
  const Enclosure u = Enclosure::add(G, H);
  const Enclosure v = Enclosure::mul(c, u);
  const Enclosure w = Enclosure::add(H, Enclosure::mul(L, x));
  const Enclosure m = Enclosure::add(v, Enclosure::mul(abs_e, w));
  const Enclosure base = Enclosure::mul(Enclosure::add(abs_e, c), u);
  constexpr double kUnitRoundoff = 1.1102230246251565e-16;
  constexpr double kTiny = 4.9406564584124654e-324;
  Enclosure r = Enclosure::round_outward(base.lower * kUnitRoundoff, base.upper * kUnitRoundoff);
  // The negated comparison also catches NaN ends. The whole line then makes k infinite and the
  // bound is reported as unusable.
  if (!(r.upper >= r.lower)) r = Enclosure::whole();
  // Keeps the allowance above zero when the scaled product underflows.
  r = Enclosure::add(r, {kTiny, kTiny});
  const double k = Enclosure::add(m, r).upper;
  return {k == 0.0 || (finite(k) && k > 0.0), k};
}

}  // namespace synth

#include "dsp/periodic/affine_moments.h"

#include <cstdint>

#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"
#include "dsp/phasor_ball.h"

namespace dsp {

namespace {

// The 8-point rule on [0, 1] in plain binary64, increasing node. Each entry lies within a
// few units in the last place of the exact value; the error term below allows for that.
constexpr std::array<double, 8> kNodes8 = {
    0.019855071751231884, 0.10166676129318661, 0.23723379504183553, 0.40828267875217505,
    0.5917173212478248,   0.7627662049581644,  0.8983332387068134,  0.9801449282487681,
};
constexpr std::array<double, 8> kWeights8 = {
    0.05061426814518813, 0.11119051722668721, 0.15685332293894366, 0.181341891689181,
    0.181341891689181,   0.15685332293894366, 0.11119051722668721, 0.05061426814518813,
};

// 8 x 9 x ... x (8 + k) for k = 1..7.
constexpr std::array<std::uint64_t, 8> kMomentDenominators = {
    8, 72, 720, 7920, 95040, 1235520, 17297280, 259459200,
};

constexpr std::array<double, 8> kBinomials = {1, 7, 21, 35, 35, 21, 7, 1};

bool finite(double x) noexcept {
  return x - x == 0.0;
}

double clamp(double x, double lo, double hi) noexcept {
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

// Two binary64 lanes (a GCC vector): each operation acts lane by lane with the rounding of
// the scalar one.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

Pair splat(double v) noexcept {
  return Pair{v, v};
}

// Lanes 2h and 2h + 1 of a table.
Pair pair_at(const std::array<double, 8>& v, std::size_t h) noexcept {
  return Pair{v[2 * h], v[2 * h + 1]};
}

// clamp(x, 0, 1) in both lanes: the same value as the scalar clamp for every x, -0 and NaN
// passing through as they do there.
Pair clamp_unit_pair(Pair x) noexcept {
  const Pair zero{0.0, 0.0};
  const Pair one{1.0, 1.0};
  const Pair low = x < zero ? zero : x;
  return low > one ? one : low;
}

// next_up (up) or next_down of both lanes, for finite lanes: one step on the bit pattern
// away from zero or toward it, a zero of either sign becoming the smallest subnormal of the
// step's sign. Non-finite lanes give some non-finite value.
Pair step_pair(Pair v, bool up) noexcept {
  const Pair zero{0.0, 0.0};
  const PairMask toward = up ? (v > zero) : (v < zero);  // all ones where the step grows |v|
  const PairMask delta = (toward & PairMask{2, 2}) - PairMask{1, 1};
  const PairMask stepped = __builtin_bit_cast(PairMask, v) + delta;
  const long long tiny_bits = up ? 1LL : static_cast<long long>(0x8000000000000001ULL);
  const PairMask bits = v == zero ? PairMask{tiny_bits, tiny_bits} : stepped;
  return __builtin_bit_cast(Pair, bits);
}

PairMask finite_pair(Pair v) noexcept {
  return (v - v) == Pair{0.0, 0.0};
}

}  // namespace

Enclosure gauss8_node_map(Enclosure origin, Enclosure scale, const Lanes8& nodes,
                          std::size_t i) noexcept {
  if (i > 7) invariant_failure("a Gauss-8 node index is at most 7");
  const Enclosure product = Enclosure::sparse_mul(scale, nodes[i]);
  const Enclosure sum = Enclosure::sparse_add(origin, product);
  if (sum.lower != sum.lower || sum.upper != sum.upper) return {0.0, 1.0};
  return {clamp(sum.lower, 0.0, 1.0), clamp(sum.upper, 0.0, 1.0)};
}

Lanes8 check_gauss8_table(const Lanes8& table) noexcept {
  for (const Enclosure& e : table) {
    if (!finite(e.lower) || !finite(e.upper) || !(e.lower <= e.upper)) {
      invariant_failure("the Gauss-8 table holds a broken enclosure");
    }
  }
  return table;
}

Lanes8 bernstein_monomial_moments(std::size_t i) noexcept {
  if (i > 7) invariant_failure("a Bernstein-monomial row is at most 7");
  Lanes8 out{};
  out[0] = {0.12499999999999999, 0.12500000000000003};
  std::uint64_t rising = 1;
  for (std::size_t k = 1; k < 8; ++k) {
    rising *= i + k;
    const double q = static_cast<double>(rising) / static_cast<double>(kMomentDenominators[k]);
    out[k] = {next_down(q), next_up(q)};
  }
  return out;
}

Enclosure moment_row_dot(const Lanes8& v, const MomentMatrix& matrix, std::size_t row) noexcept {
  if (row > 7) invariant_failure("a moment matrix row is at most 7");
  Enclosure sum{0.0, 0.0};
  for (std::size_t j = 0; j < 8; ++j) {
    sum = Enclosure::sparse_add(sum, Enclosure::sparse_mul(matrix[row][j], v[j]));
  }
  return sum;
}

Lanes8 scale_lanes(const Lanes8& lanes, Enclosure f) noexcept {
  Lanes8 out{};
  if (f.is_exact_zero()) return out;
  for (std::size_t j = 0; j < 8; ++j) out[j] = Enclosure::sparse_mul(lanes[j], f);
  return out;
}

// Why the radius holds. Write G for a bound of sum |c_j|; on [0, 1] it bounds |p| and
// |p'| / 7, and |B_(k,7)| <= 1, |B_(k,7)'| <= 7. With ends s0, s1 and x0, x1 anywhere in
// their enclosures, L = s1 - s0 and the exact rule (nodes xi_i, weights omega_i, sum 1)
//   I_k = L sum_i omega_i p(x(xi_i)) B_k(s0 + L xi_i)
// holds exactly, the integrand having degree 14. Against the computed sum A S_k:
// 1. Ends. |L - A| <= rsum (r2 + r3 plus the rounding of m3 - m2, at most 2^-53 as A <= 1).
//    The computed x node lies within rx + 2^-49 of the exact one (the end radii, a table
//    node within a few units of its exact value, three roundings of values at most 1),
//    the computed s node within rs + rsum + 2^-49; so each integrand value moves by at
//    most 7 G (rx + rs + rsum + 2^-48), and summed with weights 1 and the factor |L| <=
//    A + rsum this gives e1. Replacing L by A costs rsum G (e2).
// 2. Evaluation. Horner's rule errs by at most gamma_14 sum |c_j| |x|^j <= gamma_14 G; the
//    weight (a few units off), the binomial, the powers, 1 - s and the products add about
//    25 relative roundings, the eight-term sum gamma_7 of the sum of magnitudes (<= G),
//    the final product A S_k one more: below 2^-45 A G together (e3, 256 roundings of
//    2^-53). Underflow adds at most 2^-1075 per operation, far below 2^-1000.
// Each step rounds to nearest and then steps up, so the radius is an upper bound.
double affine_moment_error(Enclosure bound, double rx, double rs, double rsum, double a) noexcept {
  const double g = Enclosure::magnitude(bound);
  const double lb = next_up(a + rsum);
  const double d = next_up(next_up(next_up(rx + rs) + rsum) + 0x1p-48);
  const double e1 = next_up(next_up(next_up(7.0 * g) * d) * lb);
  const double e2 = next_up(rsum * g);
  const double e3 = next_up(next_up(a * g) * 0x1p-45);
  return next_up(next_up(next_up(e1 + e2) + e3) + 0x1p-1000);
}

namespace {

// The eight quadrature sums as four pairs of lanes; false when a node value is not finite.
bool quadrature_sums_pairs(const std::array<double, 8>& c, double m0, double m1, double m2,
                           double length, Pair (&sums)[4]) noexcept {
  // The eight nodes as four pairs of lanes, every value formed by the same operations in
  // the same order as one node at a time: Horner's rule from c[7], powers of s and of
  // 1 - s as running products from 1.0, the term ((y w) binomial) s^k (1 - s)^(7-k), and
  // each sum gathering its nodes in increasing order.
  const Pair span = splat(m1 - m0);
  const Pair origin = splat(m0);
  const Pair start = splat(m2);
  const Pair width = splat(length);
  const Pair one = splat(1.0);
  Pair y[4];
  Pair s[4];
  Pair l_power[8][4];
  for (std::size_t h = 0; h < 4; ++h) {
    const Pair node = pair_at(kNodes8, h);
    const Pair x = clamp_unit_pair(span * node + origin);
    Pair v = splat(c[7]);
    for (std::size_t j = 7; j-- > 0;) v = v * x + splat(c[j]);
    y[h] = v;
    s[h] = clamp_unit_pair(node * width + start);
    l_power[0][h] = one;
    l_power[1][h] = clamp_unit_pair(one - s[h]);
  }
  Pair spread = y[0] - y[0];
  for (std::size_t h = 1; h < 4; ++h) spread = spread + (y[h] - y[h]);
  if (spread[0] != 0.0 || spread[1] != 0.0) return false;
  for (std::size_t h = 0; h < 4; ++h) y[h] = y[h] * pair_at(kWeights8, h);
  for (std::size_t p = 2; p < 8; ++p) {
    for (std::size_t h = 0; h < 4; ++h) l_power[p][h] = l_power[p - 1][h] * l_power[1][h];
  }
  // Two moments at a time: the terms of k and k + 1 node by node, interleaved so that one
  // pair of sums takes node 2h, then node 2h + 1.
  Pair s_power[4] = {one, one, one, one};
  for (std::size_t k = 0; k < 8; k += 2) {
    Pair first[4];
    Pair second[4];
    for (std::size_t h = 0; h < 4; ++h) {
      first[h] = y[h] * splat(kBinomials[k]) * s_power[h] * l_power[7 - k][h];
      s_power[h] = s_power[h] * s[h];
      second[h] = y[h] * splat(kBinomials[k + 1]) * s_power[h] * l_power[6 - k][h];
      s_power[h] = s_power[h] * s[h];
    }
    Pair sum = Pair{0.0, 0.0};
    for (std::size_t h = 0; h < 4; ++h) {
      sum = sum + __builtin_shuffle(first[h], second[h], PairMask{0, 2});
      sum = sum + __builtin_shuffle(first[h], second[h], PairMask{1, 3});
    }
    sums[k / 2] = sum;
  }
  return true;
}

// The moments into `out`, or false (out then holds anything).
bool bernstein_moments_into(const std::array<double, 8>& c, Enclosure bound, Enclosure e0,
                            Enclosure e1, Enclosure e2, Enclosure e3, bool packed,
                            Lanes8& out) noexcept {
  if (!finite(bound.lower) || !finite(bound.upper)) return false;
  for (double cj : c) {
    if (!finite(cj)) return false;
  }
  for (const Enclosure& e : {e0, e1, e2, e3}) {
    if (!finite(e.lower) || !finite(e.upper) || e.lower < 0.0 || e.upper > 1.0) {
      return false;
    }
  }
  if (!(e2.lower <= e3.upper)) return false;
  const MidpointRadius b0 = Enclosure::to_ball(e0);
  const MidpointRadius b1 = Enclosure::to_ball(e1);
  const MidpointRadius b2 = Enclosure::to_ball(e2);
  const MidpointRadius b3 = Enclosure::to_ball(e3);
  const double m0 = b0.midpoint;
  const double m1 = b1.midpoint;
  const double m2 = b2.midpoint;
  const double m3 = b3.midpoint;
  if (m2 > m3) return false;
  const double length = m3 - m2;
  bool all_zero = true;
  for (double cj : c) all_zero = all_zero && cj == 0.0;
  if (all_zero) {
    out = Lanes8{};
    return true;
  }

  const double rx = inflate_radius(b0.radius > b1.radius ? b0.radius : b1.radius);
  const double rs = inflate_radius(b2.radius > b3.radius ? b2.radius : b3.radius);
  double rsum;
  if (b3.radius == 0.0) {
    rsum = b2.radius;
  } else if (b2.radius == 0.0) {
    rsum = b3.radius;
  } else {
    rsum = next_up(b2.radius + b3.radius);
  }
  constexpr double kAboveHalfUlpOfOne = 1.1102230246251568e-16;
  rsum = rsum == 0.0 ? kAboveHalfUlpOfOne : next_up(rsum + kAboveHalfUlpOfOne);

  // The error term needs a bound of the coefficient magnitudes, which also bounds |p| on
  // [0, 1]: the larger of the caller's bound and the summed magnitudes is sound either way.
  double magnitudes = 0.0;
  for (double cj : c) magnitudes = next_up(magnitudes + (cj < 0.0 ? -cj : cj));
  const double g =
      Enclosure::magnitude(bound) > magnitudes ? Enclosure::magnitude(bound) : magnitudes;
  const double err = affine_moment_error({-g, g}, rx, rs, rsum, length);
  if (!finite(err)) return false;

  // The eight nodes side by side, every value formed by the same operations in the same
  // order as one node at a time (on either kernel).
  Pair sums[4];
  if (packed && processor_has_avx2()) {
    double wide[8];
    if (!affine_quadrature_sums_avx2(c.data(), kNodes8.data(), kWeights8.data(),
                                     kBinomials.data(), m0, m1, m2, length, wide)) {
      return false;
    }
    for (std::size_t q = 0; q < 4; ++q) sums[q] = Pair{wide[2 * q], wide[2 * q + 1]};
  } else if (!quadrature_sums_pairs(c, m0, m1, m2, length, sums)) {
    return false;
  }
  const Pair width = splat(length);
  // Each moment's centre widened by the error and stepped outward. A non-finite centre or
  // bound leaves no result (the scalar steps give none either), so the steps need only be
  // exact for finite lanes.
  const Pair radius = splat(err);
  Pair lower[4];
  Pair upper[4];
  PairMask sound = PairMask{-1, -1};
  for (std::size_t q = 0; q < 4; ++q) {
    const Pair centre = width * sums[q];
    const Pair low = centre - radius;
    const Pair high = centre + radius;
    lower[q] = step_pair(low, false);
    upper[q] = step_pair(high, true);
    sound = sound & finite_pair(low) & finite_pair(high) & finite_pair(lower[q]) &
            finite_pair(upper[q]) & (lower[q] <= upper[q]);
  }
  if (sound[0] == 0 || sound[1] == 0) return false;
  for (std::size_t k = 0; k < 8; ++k) out[k] = {lower[k / 2][k % 2], upper[k / 2][k % 2]};
  return true;
}

}  // namespace

// One result object on every path, built in the caller's slot.
std::optional<Lanes8> affine_bernstein_moments(const std::array<double, 8>& c, Enclosure bound,
                                               Enclosure e0, Enclosure e1, Enclosure e2,
                                               Enclosure e3, bool packed) noexcept {
  std::optional<Lanes8> out(std::in_place);
  if (!bernstein_moments_into(c, bound, e0, e1, e2, e3, packed, *out)) out.reset();
  return out;
}

}  // namespace dsp

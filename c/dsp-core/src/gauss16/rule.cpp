/*
 * Maps a tabulated 16-point Gauss rule from [0, 1] onto a subinterval, and encloses the eight
 * degree-7 Bernstein basis polynomials over an interval. Bounds are rounded outward to cover
 * rounding errors, then clamped to the range the exact value must lie in, which trims the excess.
 * Unusable interval arguments give an empty optional, while a broken table entry or a basis index
 * out of range is a failed invariant.
 */
#include "dsp/gauss16/rule.h"

#include <cmath>

#include "dsp/invariant.h"

namespace dsp {

namespace {

// Nodes then weights of the rule on [0, 1], increasing node: each the two binary64
// neighbours of the exact value.
constexpr std::array<Enclosure, 32> kGauss16 = {{
    {0.005299532504175033, 0.005299532504175034}, {0.02771248846338371, 0.027712488463383714},
    {0.06718439880608412, 0.06718439880608414},   {0.12229779582249847, 0.12229779582249849},
    {0.19106187779867811, 0.19106187779867814},   {0.27099161117138626, 0.2709916111713863},
    {0.35919822461037054, 0.3591982246103706},    {0.45249374508118123, 0.4524937450811813},
    {0.5475062549188187, 0.5475062549188188},     {0.6408017753896293, 0.6408017753896295},
    {0.7290083888286136, 0.7290083888286137},     {0.8089381222013218, 0.8089381222013219},
    {0.8777022041775014, 0.8777022041775016},     {0.9328156011939158, 0.9328156011939159},
    {0.9722875115366162, 0.9722875115366163},     {0.9947004674958249, 0.994700467495825},
    {0.013576229705877046, 0.013576229705877048}, {0.031126761969323943, 0.031126761969323947},
    {0.047579255841246386, 0.04757925584124639},  {0.06231448562776693, 0.06231448562776694},
    {0.07479799440828835, 0.07479799440828837},   {0.08457825969750127, 0.08457825969750128},
    {0.09130170752246179, 0.0913017075224618},    {0.09472530522753424, 0.09472530522753425},
    {0.09472530522753424, 0.09472530522753425},   {0.09130170752246179, 0.0913017075224618},
    {0.08457825969750127, 0.08457825969750128},   {0.07479799440828835, 0.07479799440828837},
    {0.06231448562776693, 0.06231448562776694},   {0.047579255841246386, 0.04757925584124639},
    {0.031126761969323943, 0.031126761969323947}, {0.013576229705877046, 0.013576229705877048},
}};

bool finite(double x) noexcept {
  // Infinity minus itself and NaN minus itself are both NaN, which compares unequal to zero.
  return x - x == 0.0;
}

double clamp(double x, double lo, double hi) noexcept {
  // A NaN x fails both comparisons and is returned unchanged, so callers still need their own NaN
  // or finiteness test.
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

bool usable_table_entry(Enclosure e) noexcept {
  return finite(e.lower) && finite(e.upper) && e.lower <= e.upper;
}

}  // namespace

std::optional<GaussNode> gauss16_node(std::size_t index, double a, double b) noexcept {
  // The finiteness tests come first; !(a < b) then rejects empty and reversed intervals alike.
  if (!finite(a) || !finite(b) || index > 15 || !(a < b) || a < 0.0 || b > 1.0) {
    return std::nullopt;
  }
  const Enclosure node = kGauss16[index];
  const Enclosure weight = kGauss16[16 + index];
  if (!usable_table_entry(node) || !usable_table_entry(weight)) {
    invariant_failure("the Gauss-16 table holds a broken enclosure");
  }
  const double width = b - a;
  // The subtraction rounds to nearest, so the neighbours on either side enclose the exact width.
  // For a = 0 and b = 1 the upper neighbour exceeds 1 and is clamped back to 1.
  const Enclosure h{clamp(next_down(width), 0.0, 1.0), clamp(next_up(width), 0.0, 1.0)};
  Enclosure x = Enclosure::mul(h, node);
  // The node is a + h * node. For [0.5, 1] and index 0 that is about 0.5 + 0.5 * 0.0053 = 0.50265,
  // and the weight is about 0.5 * 0.01358 = 0.00679.
  const double lo = x.lower + a;
  const double hi = x.upper + a;
  x = hi >= lo ? Enclosure::round_outward(lo, hi) : Enclosure::whole();
  // The exact node lies inside [a, b], so this clamp cuts off only rounding excess.
  x = {clamp(x.lower, a, b), clamp(x.upper, a, b)};
  Enclosure w = Enclosure::mul(h, weight);
  w = {clamp(w.lower, 0.0, 1.0), clamp(w.upper, 0.0, 1.0)};
  if (!finite(x.lower) || !finite(x.upper) || !finite(w.lower) || !finite(w.upper)) {
    return std::nullopt;
  }
  return GaussNode{x, w};
}

// Computes binomials[k] * t^k * u^(7-k) from the power tables. With t = u = 0.5, k = 3 and a
// binomial of 35, the result encloses 35/128, about 0.273.
Enclosure bernstein_basis_value(const std::array<double, 8>& binomials, const PowerTable& t,
                                const PowerTable& u, std::size_t k) noexcept {
  if (k > 7) invariant_failure("a degree-7 Bernstein index is at most 7");
  const Enclosure tk = t[k];
  const Enclosure uk = u[7 - k];
  // The tables hold no negative bounds, so a zero upper bound means the power is exactly zero.
  // Returning here keeps the result an exact zero instead of one widened by rounding.
  if (tk.upper == 0.0 || uk.upper == 0.0) return {0.0, 0.0};
  Enclosure p = Enclosure::mul(tk, uk);
  const double binomial = binomials[k];
  if (binomial == 0.0) return {0.0, 0.0};
  // A NaN cannot come out of mul (it answers the whole line); the raise keeps a NaN
  // bound as NaN, which the clamp below sends to [0, 1].
  p = {p.lower < 0.0 ? 0.0 : p.lower, p.upper < 0.0 ? 0.0 : p.upper};
  if (p.upper == 0.0) return {0.0, 0.0};
  p = Enclosure::mul(p, Enclosure::point(binomial));
  // This must precede the clamp, which would pass a NaN through.
  if (p.lower != p.lower || p.upper != p.upper) return {0.0, 1.0};
  return {clamp(p.lower, 0.0, 1.0), clamp(p.upper, 0.0, 1.0)};
}

std::optional<std::array<Enclosure, 8>> bernstein_basis_degree7(double a, double b) noexcept {
  if (!finite(a) || !finite(b) || a < 0.0 || b > 1.0) return std::nullopt;
  // 1 - t decreases, so the ends swap: t in [0.25, 0.5] gives u in [0.5, 0.75].
  const double u_lo = 1.0 - b;
  const double u_hi = 1.0 - a;
  Enclosure u = u_hi >= u_lo ? Enclosure::round_outward(u_lo, u_hi) : Enclosure::whole();
  u = {clamp(u.lower, 0.0, 1.0), clamp(u.upper, 0.0, 1.0)};
  const Enclosure t{a, b};
  PowerTable tp{};
  PowerTable up{};
  tp[0] = {1.0, 1.0};
  up[0] = {1.0, 1.0};
  for (std::size_t i = 1; i < 8; ++i) {
    // Entry 0 stays at 1 even for a zero base. At a = b = 0 the basis value for index 0 therefore
    // encloses 1 and the other seven are exact zeros.
    if (b == 0.0 || tp[i - 1].upper == 0.0) {
      tp[i] = {0.0, 0.0};
    } else {
      const Enclosure p = Enclosure::mul(t, tp[i - 1]);
      // Outward rounding can push a lower bound of 0 just below zero; raising it back keeps the
      // next power's factors nonnegative.
      tp[i] = {p.lower < 0.0 ? 0.0 : p.lower, p.upper < 0.0 ? 0.0 : p.upper};
    }
    if (u.upper == 0.0 || up[i - 1].upper == 0.0) {
      up[i] = {0.0, 0.0};
    } else {
      const Enclosure p = Enclosure::mul(u, up[i - 1]);
      up[i] = {p.lower < 0.0 ? 0.0 : p.lower, p.upper < 0.0 ? 0.0 : p.upper};
    }
  }
  std::array<Enclosure, 8> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    out[i] = bernstein_basis_value(kBinomials7, tp, up, i);
    if (!finite(out[i].lower) || !finite(out[i].upper)) return std::nullopt;
  }
  return out;
}

}  // namespace dsp

/*
 * Expands a polynomial of degree up to 19 about a shifted point in enclosure arithmetic. Every
 * coefficient is a Horner sum down one column of binomial terms C(n, k) q[n], and the terms are
 * kept in caller-owned cells so that later requests can reuse them. The full triangle serves
 * general columns, while the value and first derivative have smaller tables holding just column 0
 * or column 1. The last function uses the derivative form to adjust four reference values by a
 * tiny multiple of each slope's magnitude.
 */
#include "synth/phase_reconstruction/integration/channel_products.h"

#include "dsp/enclosure/packed.h"
#include "dsp/invariant.h"

namespace synth {

using dsp::Enclosure;

namespace {

bool zero(Enclosure e) noexcept {
  return e.lower == 0.0 && e.upper == 0.0;
}
// An exact zero factor gives an exact zero even when the other factor is unbounded, so absent
// terms can't spoil a sum.
Enclosure zmul(Enclosure a, Enclosure b) noexcept {
  return zero(a) || zero(b) ? Enclosure{0.0, 0.0} : Enclosure::mul(a, b);
}
Enclosure zadd(Enclosure a, Enclosure b) noexcept {
  if (zero(a)) return b;
  if (zero(b)) return a;
  return Enclosure::add(a, b);
}

Enclosure read_cell(TermCell& cell, const ControlCoefficients& q, std::uint64_t n,
                    std::uint64_t k) noexcept {
  return cell.get_or_fill([&] { return ChannelProducts::term(q, n, k); });
}

// Row n starts at n(n + 1)/2: the term n = 3, k = 1 is at 6 + 1 = 7, and the last one, n = k = 19,
// is at 190 + 19 = 209.
Enclosure general_cell(const ChannelView& v, std::uint64_t n, std::uint64_t k) noexcept {
  const std::uint64_t index = n * (n + 1) / 2 + k;
  if (index >= 210) dsp::invariant_failure("a channel term past the triangle");
  return read_cell((*v.cells)[index], *v.coefficients, n, k);
}

// Horner over column k with cells read by `cell(n)`.
template <typename Cell>
Enclosure column_horner(std::uint64_t degree, std::uint64_t k, Enclosure x, Cell&& cell) noexcept {
  Enclosure acc = cell(degree);
  if (degree == k) return acc;
  // At x = 0 the result is simply cell(k), yet the loop still visits every row. The cells
  // therefore end up filled just as for any other x, which matters to callers that read the table
  // afterwards.
  if (zero(x)) {
    for (std::uint64_t n = degree; n-- > k;) acc = cell(n);
    return acc;
  }
  // For degree 3 and k = 1 this builds (3 q3 x + 2 q2) x + q1, the derivative of the polynomial at
  // x.
  for (std::uint64_t n = degree; n-- > k;) acc = zadd(zmul(acc, x), cell(n));
  return acc;
}

}  // namespace

// For n = 4 and k = 2 the term is 6 q[4]. The coefficients up to row 19 are small integers, so
// their conversion to double is exact.
Enclosure ChannelProducts::term(const ControlCoefficients& q, std::uint64_t n,
                                std::uint64_t k) noexcept {
  if (n > 19 || k > 19) dsp::invariant_failure("a binomial index past 19");
  const std::uint64_t c = kBinomialCoefficients[n][k];
  if (zero(q[n]) || c == 0) return {0.0, 0.0};
  const double cd = static_cast<double>(c);
  return Enclosure::mul(q[n], {cd, cd});
}

// Coefficient of t^k in p(x + t). Columns above the degree are empty and return before any cell is
// touched.
Enclosure ChannelProducts::shifted_coefficient(const ChannelView& view, std::uint64_t k,
                                               Enclosure x) noexcept {
  if (k > view.degree) return {0.0, 0.0};
  return column_horner(view.degree, k, x,
                       [&](std::uint64_t n) { return general_cell(view, n, k); });
}

Enclosure ChannelProducts::value(const ChannelValueView& view, std::uint64_t k,
                                 Enclosure x) noexcept {
  if (k > view.degree) return {0.0, 0.0};
  if (k != 0 || view.degree >= 20) dsp::invariant_failure("a channel value needs k = 0, N < 20");
  return column_horner(view.degree, 0, x, [&](std::uint64_t n) {
    return read_cell((*view.cells)[n], *view.coefficients, n, 0);
  });
}

// Column 1 begins at row 1, so the term of row n sits in cell n - 1 and 19 cells suffice. A
// constant polynomial has already returned zero for k = 1, before the subtraction in the check.
Enclosure ChannelProducts::derivative(const ChannelDerivativeView& view, std::uint64_t k,
                                      Enclosure x) noexcept {
  if (k > view.degree) return {0.0, 0.0};
  if (k != 1 || view.degree - 1 >= 19) {
    dsp::invariant_failure("a channel derivative needs k = 1, N <= 19");
  }
  return column_horner(view.degree, 1, x, [&](std::uint64_t n) {
    return read_cell((*view.cells)[n - 1], *view.coefficients, n, 1);
  });
}

ControlCoefficients ChannelProducts::shifted_coefficients(const ChannelView& view, Enclosure x,
                                                          bool packed) noexcept {
  ControlCoefficients acc{};
  const std::uint64_t degree = view.degree;
  if (!packed || degree == 0) {
    for (std::uint64_t k = 0; k < 20; ++k) acc[k] = shifted_coefficient(view, k, x);
    return acc;
  }
  if (degree > 19) dsp::invariant_failure("a channel degree past 19");
  // The packed route runs all the columns together, one row at a time, starting from the top row.
  // For degree 3 the start is {q3, 3 q3, 3 q3, q3}.
  for (std::uint64_t k = 0; k <= degree; ++k) acc[k] = general_cell(view, degree, k);
  ControlCoefficients row{};
  static const bool avx2 = dsp::processor_has_avx2();
  for (std::uint64_t n = degree; n-- > 0;) {
    for (std::uint64_t k = 0; k <= n; ++k) row[k] = general_cell(view, n, k);
    // Column k has no terms below row k, so each step narrows by one lane and leaves the finished
    // columns alone: at n = 2 lanes 0 to 2 advance and lane 3 keeps q3.
    const std::size_t width = static_cast<std::size_t>(n + 1);
    dsp::packed_enclosure_horner(avx2, x, std::span<const Enclosure>(row.data(), width),
                                 std::span<Enclosure>(acc.data(), width));
  }
  return acc;
}

// Coefficients of p(x + h s) in powers of s: the shifted coefficient k times h^k. For p(y) = q2
// y^2 the linear one is 2 q2 x h and the quadratic one q2 h^2. A constant is copied without
// touching the cells.
ControlCoefficients ChannelProducts::scaled_coefficients(const ChannelView& view, Enclosure x,
                                                         Enclosure h, bool packed) noexcept {
  ControlCoefficients out{};
  if (view.degree == 0) {
    out[0] = (*view.coefficients)[0];
    return out;
  }
  ControlCoefficients t{};
  if (packed) t = shifted_coefficients(view, x, true);
  Enclosure power{1.0, 1.0};
  for (std::uint64_t k = 0; k < 20; ++k) {
    if (!packed) t[k] = shifted_coefficient(view, k, x);
    out[k] = zero(t[k]) || zero(power) ? Enclosure{0.0, 0.0} : Enclosure::mul(t[k], power);
    power = zero(power) || zero(h) ? Enclosure{0.0, 0.0} : Enclosure::mul(power, h);
  }
  return out;
}

std::array<Enclosure, 4> channel_value_enclosures(const std::array<double, 4>& values, double a,
                                                  double b, const ChannelDerivativeView& p0,
                                                  const ChannelDerivativeView& p1,
                                                  const ChannelDerivativeView& p2,
                                                  const ChannelDerivativeView& p3) noexcept {
  constexpr double kUnitRoundoff = 1.1102230246251565e-16;
  // Limits in the wrong order, or a NaN among them, fail the comparison and select the unbounded
  // range.
  const Enclosure position = a <= b ? Enclosure{a, b} : Enclosure::whole();
  // Range of |p'| over the position: [-5, -2] becomes [2, 5], while [-3, 2] straddles zero and
  // becomes [0, 3].
  auto magnitude = [&](const ChannelDerivativeView& p) {
    const Enclosure t = ChannelProducts::derivative(p, 1, position);
    if (t.lower >= 0.0) return t;
    if (t.upper <= 0.0) return Enclosure{-t.upper, -t.lower};
    return Enclosure{0.0, -t.lower > t.upper ? -t.lower : t.upper};
  };
  auto first_kind = [&](double x, const ChannelDerivativeView& p) {
    const Enclosure m = magnitude(p);
    const double lo = m.lower * kUnitRoundoff;
    const double hi = m.upper * kUnitRoundoff;
    // A NaN fails both orderings, so it is tested first and turned into the unbounded range.
    Enclosure widen = lo != lo || hi != hi ? Enclosure::whole()
                                           : (lo < hi ? Enclosure::round_outward(lo, hi)
                                                      : Enclosure::round_outward(hi, lo));
    return Enclosure::add(Enclosure::point(x), widen);
  };
  auto second_kind = [&](double x, const ChannelDerivativeView& p) {
    const Enclosure m = magnitude(p);
    const Enclosure s =
        zero(m) ? Enclosure{0.0, 0.0} : Enclosure::mul(m, {kUnitRoundoff, kUnitRoundoff});
    // A zero operand is left out of the sum, so the other one comes back unchanged.
    if (x == 0.0) return s;
    if (zero(s)) return Enclosure::point(x);
    return Enclosure::add(Enclosure::point(x), s);
  };
  // The middle two values swap places: results 1 and 2 come from values[2] and values[1], and each
  // view must match that order.
  return {first_kind(values[0], p0), first_kind(values[2], p1), second_kind(values[1], p2),
          second_kind(values[3], p3)};
}

}  // namespace synth

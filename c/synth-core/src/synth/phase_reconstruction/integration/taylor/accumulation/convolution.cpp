/*
 * Arithmetic on truncated power series whose coefficients are intervals: scaled accumulation,
 * products, projection, composition and moments. The scalar paths are built on two small helpers
 * that skip exact zeros, and the packed paths hand whole runs of coefficients to one evaluation
 * step. The caller picks the path with a flag.
 */
#include <algorithm>

#include "dsp/enclosure/packed.h"
#include "synth/phase_reconstruction/integration/taylor/accumulation.h"

namespace synth {

using dsp::Enclosure;

// An exact zero factor gives exact zero without reaching mul, even when the other factor has
// infinite bounds.
Enclosure zero_skipping_product(Enclosure a, Enclosure b) noexcept {
  if (a.is_exact_zero() || b.is_exact_zero()) return {0.0, 0.0};
  return Enclosure::mul(a, b);
}

// An accumulator that is still exactly zero is replaced by p, so the first term enters unchanged
// and add is not involved.
void zero_skipping_accumulate(Enclosure& acc, Enclosure p) noexcept {
  if (p.is_exact_zero()) return;
  acc = acc.is_exact_zero() ? p : Enclosure::add(acc, p);
}

// Adds x * coef to out after trimming exact zeros from both ends of coef. For {0, 0, a, b, 0} the
// run is first = 2, last = 4; being shorter than four, it takes the scalar loop. Entries of out
// outside the run keep their values.
void accumulate_scaled(bool use_avx2, Enclosure x, std::span<const Enclosure> coef,
                       std::span<Enclosure> out) noexcept {
  if (x.is_exact_zero()) return;
  std::size_t first = 0;
  std::size_t last = std::min(coef.size(), out.size());
  while (first < last && coef[first].is_exact_zero()) ++first;
  while (last > first && coef[last - 1].is_exact_zero()) --last;
  if (last - first < 4) {
    for (std::size_t i = first; i < last; ++i)
      zero_skipping_accumulate(out[i], zero_skipping_product(x, coef[i]));
    return;
  }
  dsp::packed_enclosure_eval(use_avx2, x, coef.subspan(first, last - first),
                             out.subspan(first, last - first));
}

namespace {

// The truncated product with N outputs, a outer and b inner, both ascending.
template <std::size_t N>
std::array<Enclosure, N> truncated_product(std::span<const Enclosure> a,
                                           std::span<const Enclosure> b) noexcept {
  std::array<Enclosure, N> out{};
  const std::size_t la = std::min(a.size(), N);
  for (std::size_t i = 0; i < la; ++i) {
    if (a[i].is_exact_zero()) continue;
    for (std::size_t k = 0; k < b.size() && i + k < N; ++k) {
      if (b[k].is_exact_zero()) continue;
      zero_skipping_accumulate(out[i + k], Enclosure::mul(a[i], b[k]));
    }
  }
  return out;
}

}  // namespace

Series24 multiply_series_scalar(std::span<const Enclosure> a,
                                std::span<const Enclosure> b) noexcept {
  return truncated_product<24>(a, b);
}

Series24 multiply_series(bool use_packed, std::span<const Enclosure> a,
                         std::span<const Enclosure> b) noexcept {
  if (!use_packed) return multiply_series_scalar(a, b);
  Series24 out{};
  const std::size_t la = std::min<std::size_t>(a.size(), 24);
  for (std::size_t i = 0; i < la; ++i) {
    if (a[i].is_exact_zero()) continue;
    // Cuts the run so that it ends at output 23: row i = 20 has room for four coefficients of b.
    const std::size_t n = std::min(24 - i, b.size());
    dsp::packed_enclosure_eval(true, a[i], b.first(n), std::span<Enclosure>(out).subspan(i, n));
  }
  return out;
}

std::array<Enclosure, 8> project_series(bool use_packed, const Series24& x,
                                        const ProjectionMatrix& m) noexcept {
  std::array<Enclosure, 8> out{};
  if (!use_packed) {
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t k = 0; k < 24; ++k)
        zero_skipping_accumulate(out[r], zero_skipping_product(x[k], m[r][k]));
    }
    return out;
  }
  // The matrix is stored by rows, but the packed step multiplies one scalar by a run, so column k
  // is copied out first. Each output still receives its terms in ascending k, as in the scalar
  // loop.
  for (std::size_t k = 0; k < 24; ++k) {
    if (x[k].is_exact_zero()) continue;
    std::array<Enclosure, 8> column{};
    for (std::size_t r = 0; r < 8; ++r) column[r] = m[r][k];
    dsp::packed_enclosure_eval(true, x[k], column, out);
  }
  return out;
}

// Computes c(s(t)) up to degree 24. At the top of pass i, power holds s to the i-th power,
// starting from the constant 1, so c[0] adds to the constant term alone.
Series25 compose_series(std::span<const Enclosure> c, std::span<const Enclosure> s) noexcept {
  Series25 acc{};
  Series25 power{};
  power[0] = {1.0, 1.0};
  const std::size_t n = std::min<std::size_t>(c.size(), 25);
  for (std::size_t i = 0; i < n; ++i) {
    if (!c[i].is_exact_zero()) {
      for (std::size_t k = 0; k < 25; ++k)
        zero_skipping_accumulate(acc[k], zero_skipping_product(c[i], power[k]));
    }
    power = truncated_product<25>(power, s);
  }
  return acc;
}

// Returns w * (V - U) / (k + 1), then advances U and V by one power for the next call. Calls must
// therefore run with k = 0, 1, 2 and so on, starting from U = u and V = v. With u = 1, v = 2, w =
// 1, the call for k = 1 sees U = 1, V = 4 and yields 1.5, the integral of t from 1 to 2.
Enclosure moment_term(Enclosure& U, Enclosure& V, Enclosure u, Enclosure v, Enclosure w,
                      unsigned k) noexcept {
  const double n = static_cast<double>(k + 1);
  const Enclosure term = Enclosure::div(Enclosure::sub(V, U), {n, n});
  const Enclosure result = zero_skipping_product(term, w);
  U = zero_skipping_product(U, u);
  V = zero_skipping_product(V, v);
  return result;
}

std::array<Enclosure, 31> monomial_moments(Enclosure u, Enclosure v, Enclosure w) noexcept {
  std::array<Enclosure, 31> out{};
  Enclosure U = u;
  Enclosure V = v;
  for (unsigned k = 0; k <= 30; ++k) out[k] = moment_term(U, V, u, v, w, k);
  return out;
}

}  // namespace synth

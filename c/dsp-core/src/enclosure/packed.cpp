/*
 * Evaluates rows of enclosures lane by lane: multiply-accumulate, Horner steps, a symmetric form
 * and a reflected four-lane block. The dispatching functions compare row lengths, settle a zero
 * factor early and hand over to the AVX2 or the scalar kernels. The scalar kernels set the rules,
 * since the AVX2 ones call back into them for leftover lanes and for groups they can't store
 * themselves. Exact zeros are short-cut, so a zero term doesn't widen an accumulator by a rounding
 * step.
 */
#include "dsp/enclosure/packed.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "base/cpu_features.h"
#include "dsp/invariant.h"

namespace dsp {

namespace {

// a x b, with the exact zero for an exactly zero factor (no NaN from zero times infinity).
Enclosure product(Enclosure a, Enclosure b) noexcept {
  if (a.is_exact_zero() || b.is_exact_zero()) return {0.0, 0.0};
  return Enclosure::mul(a, b);
}

// addend + p: the addend unchanged when p is exactly zero, p unchanged when the addend is.
Enclosure sum(Enclosure addend, Enclosure p) noexcept {
  // Both shortcuts skip the outward rounding of an addition, so {1, 2} plus an exact zero stays
  // {1, 2}.
  if (p.is_exact_zero()) return addend;
  if (addend.is_exact_zero()) return p;
  return Enclosure::add(addend, p);
}

// s x q for a point s; an infinite or NaN s times the exact zero is the whole line.
Enclosure point_product(double s, Enclosure q) noexcept {
  // s - s is zero only for a finite s; infinity and NaN both give NaN, so they fall through to the
  // products, where the NaN from 0 * s leads to the whole line.
  if (s - s == 0.0 && q.is_exact_zero()) return {0.0, 0.0};
  const double a = q.lower * s;
  if (a != a) return Enclosure::whole();
  const double b = q.upper * s;
  if (b != b) return Enclosure::whole();
  // A negative s swaps the bounds: {1, 2} times -3 gives a = -3 and b = -6, so b becomes the lower
  // one.
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

// The message is formatted only on a mismatch, so equal rows cost one comparison.
void check_lanes(std::size_t left, std::size_t right) noexcept {
  if (left == right) return;
  const std::string message = fmt::format(
      "packed rows must have equal lane counts: assertion `left == right` failed (left: {}, "
      "right: {})",
      left, right);
  invariant_failure(message.c_str());
}

}  // namespace

void packed_enclosure_eval(bool use_avx2, Enclosure t, std::span<const Enclosure> coef,
                           std::span<Enclosure> out) noexcept {
  check_lanes(coef.size(), out.size());
  // out already holds the accumulated value, so a zero t leaves it as it is, even where a
  // coefficient is infinite.
  if (t.is_exact_zero()) return;
  (use_avx2 ? packed_enclosure_eval_avx2 : packed_enclosure_eval_sse2)(t, coef, out);
}

void packed_enclosure_eval_terms(bool use_avx2, std::span<const Enclosure> coef,
                                 std::span<const std::span<const Enclosure>> rows,
                                 std::span<Enclosure> out) noexcept {
  check_lanes(coef.size(), rows.size());
  // The AVX2 kernel loads out.size() lanes from each row without a length test of its own, so
  // these checks must come before it.
  for (const std::span<const Enclosure>& row : rows) check_lanes(row.size(), out.size());
  if (use_avx2) {
    packed_enclosure_eval_terms_avx2(coef, rows, out);
    return;
  }
  // Terms are added in row order, as in the AVX2 kernel. Each addition rounds outward, so another
  // order could give other bounds.
  for (std::size_t t = 0; t < coef.size(); ++t) {
    if (coef[t].is_exact_zero()) continue;
    packed_enclosure_eval_sse2(coef[t], rows[t], out);
  }
}

void packed_enclosure_horner(bool use_avx2, Enclosure t, std::span<const Enclosure> coef,
                             std::span<Enclosure> out) noexcept {
  check_lanes(coef.size(), out.size());
  // Each step computes coef + t * out, so a zero t still overwrites out with coef, unlike the
  // accumulating functions, which leave out alone.
  if (t.is_exact_zero()) {
    std::copy(coef.begin(), coef.end(), out.begin());
    return;
  }
  (use_avx2 ? packed_enclosure_horner_avx2 : packed_enclosure_horner_sse2)(t, coef, out);
}

void packed_enclosure_symmetric(bool use_avx2, double x, std::span<const Enclosure> a,
                                std::span<const Enclosure> b, std::span<Enclosure> out) noexcept {
  check_lanes(a.size(), b.size());
  check_lanes(a.size(), out.size());
  // This also matches -0.0. A NaN x fails the test and goes on to the kernels.
  if (x == 0.0) return;
  (use_avx2 ? packed_enclosure_eval_symmetric_avx2 : packed_enclosure_eval_symmetric)(x, a, b, out);
}

bool processor_has_avx2() noexcept {
  return (base::cpu_features() & base::kCpuAvx2) != 0;
}

void packed_enclosure_horner_sse2(Enclosure x, std::span<const Enclosure> source,
                                  std::span<Enclosure> destination) noexcept {
  const std::size_t n = std::min(source.size(), destination.size());
  if (x.is_exact_zero()) {
    std::copy_n(source.begin(), n, destination.begin());
    return;
  }
  // The old destination lane is the running Horner value, read before it is overwritten: with x
  // near 3, source 1 and destination 2 the new value encloses 7.
  for (std::size_t i = 0; i < n; ++i) destination[i] = sum(source[i], product(x, destination[i]));
}

void packed_enclosure_eval_sse2(Enclosure x, std::span<const Enclosure> source,
                                std::span<Enclosure> destination) noexcept {
  if (x.is_exact_zero()) return;
  const std::size_t n = std::min(source.size(), destination.size());
  for (std::size_t i = 0; i < n; ++i) {
    // With zero factors ruled out on both sides, the plain mul below needs no zero test of its
    // own.
    if (source[i].is_exact_zero()) continue;
    destination[i] = sum(destination[i], Enclosure::mul(x, source[i]));
  }
}

void packed_enclosure_eval_symmetric(double s, std::span<const Enclosure> first,
                                     std::span<const Enclosure> second,
                                     std::span<Enclosure> destination) noexcept {
  const std::size_t n = std::min({first.size(), second.size(), destination.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const Enclosure q = sum(first[i], second[i]);
    destination[i] = sum(destination[i], point_product(s, q));
  }
}

void reflected_product_accumulate4(Enclosure t, const std::array<Enclosure, 8>& x,
                                   const std::array<Enclosure, 8>& y,
                                   const std::array<double, 8>& w, std::array<Enclosure, 8>& out,
                                   std::size_t first) noexcept {
  // A start of at most 4 keeps k at 7 or below, so both k and 7 - k stay inside the eight-element
  // arrays; starting at 4, lanes 4 to 7 pair with y[3] down to y[0].
  if (first > 4) invariant_failure("a block of four lanes starts at lane 4 at the latest");
  for (std::size_t k = first; k < first + 4; ++k) {
    // The grouping is x * y, then w, then t. Each product may round outward, so regrouping could
    // change the bounds.
    const Enclosure q = product(x[k], y[7 - k]);
    const Enclosure r = w[k] == 0.0 ? Enclosure{0.0, 0.0} : product(Enclosure::point(w[k]), q);
    const Enclosure s = product(t, r);
    // The accumulator's zero is checked first: an exactly zero lane takes s as it is.
    if (out[k].is_exact_zero()) {
      out[k] = s;
    } else if (!s.is_exact_zero()) {
      out[k] = Enclosure::add(out[k], s);
    }
  }
}

}  // namespace dsp

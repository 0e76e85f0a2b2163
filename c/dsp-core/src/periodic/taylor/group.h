#pragma once
// The one Taylor preparation behind every arity: the phasor powers are stepped once for
// the whole group, and each series adds its harmonics' chains of terms, the series side
// by side in the lanes of the AVX2 step where the processor has it.

#include <array>
#include <cstddef>

#include "chains.h"
#include "dsp/invariant.h"
#include "dsp/periodic/scalar_bounds.h"
#include "dsp/periodic/taylor/preparation.h"
#include "dsp/phasor_ball.h"

namespace dsp::detail {

// True when every ratio of the row past slot 0 is finite with 0 < lower <= upper, as the
// table builds them for any harmonic count it allows.
inline bool positive_ratios(const HarmonicRow& row) noexcept {
  for (std::size_t k = 1; k < row.size(); ++k) {
    const Enclosure& r = row[k];
    if (!(r.lower > 0.0 && r.lower <= r.upper && r.upper - r.upper == 0.0)) return false;
  }
  return true;
}

// Enclosure::sparse_mul(v, r) for a positive finite r, bit for bit: with r's sign known
// only two of the four bound products can be the extremes, and rounding to nearest keeps
// their order; both zeros step to the same bound.
inline Enclosure times_positive(Enclosure v, Enclosure r) noexcept {
  if (v.is_exact_zero()) return {0.0, 0.0};
  if (!(v.lower <= v.upper)) return Enclosure::sparse_mul(v, r);
  const double lo = v.lower * (v.lower >= 0.0 ? r.lower : r.upper);
  const double hi = v.upper * (v.upper >= 0.0 ? r.upper : r.lower);
  return Enclosure::round_outward(lo, hi);
}

// One lane's chain of terms from its first two, added into its sums: the plain steps.
inline void plain_lane_step(const HarmonicRow& row, bool positive, Enclosure v0, Enclosure v1,
                            std::size_t lane, TaylorLaneSums& sums) noexcept {
  std::array<Enclosure, kTaylorOrders> v;
  v[0] = v0;
  v[1] = v1;
  for (std::size_t m = 0; m + 2 < kTaylorOrders; ++m) {
    v[m + 2] = Enclosure::neg(positive ? times_positive(v[m], row[m + 1])
                                       : Enclosure::sparse_mul(v[m], row[m + 1]));
  }
  for (std::size_t m = 0; m < kTaylorOrders; ++m) {
    const Enclosure sum = Enclosure::sparse_add({sums.lower[m][lane], sums.upper[m][lane]}, v[m]);
    sums.lower[m][lane] = sum.lower;
    sums.upper[m][lane] = sum.upper;
  }
}

template <std::size_t N>
std::array<TaylorSlot, N> prepare_taylor_group(const std::array<const HarmonicSeries*, N>& group,
                                               double a, double b, bool use_avx2) noexcept {
  static_assert(N >= 1 && N <= 4);
  std::array<TaylorSlot, N> slots{};
  if (a - a != 0.0 || b - b != 0.0) return slots;
  const HarmonicSeries* reference = nullptr;
  for (const HarmonicSeries* s : group) {
    if (s->state() == SeriesState::Normal) {
      reference = s;
      break;
    }
  }
  // The series take one lane each.
  TaylorLaneSums sums;
  const auto finish = [&]() {
    for (std::size_t g = 0; g < N; ++g) {
      std::array<Enclosure, kTaylorOrders> terms;
      for (std::size_t m = 0; m < kTaylorOrders; ++m)
        terms[m] = {sums.lower[m][g], sums.upper[m][g]};
      slots[g] = finish_taylor_slot(group[g]->state() == SeriesState::Zero, terms);
    }
    return slots;
  };
  if (reference == nullptr) return finish();
  const Enclosure two_pi = reference->two_pi();
  const std::optional<PhasorBall> base = phase_rotation_enclosure(two_pi.lower, two_pi.upper, a, b);
  if (!base) {
    for (std::size_t g = 0; g < N; ++g) {
      if (group[g]->state() == SeriesState::Zero) slots[g] = finish_taylor_slot(true, {});
    }
    return slots;
  }
  std::size_t n = 0;
  const HarmonicTable* table = nullptr;
  for (const HarmonicSeries* s : group) {
    if (s->state() != SeriesState::Normal) continue;
    if (s->coefficients().size() >= n) {
      n = s->coefficients().size();
      table = &s->table();
    }
  }
  const std::span<const HarmonicRow> entries = table->entries();
  PhasorBall current = *base;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) current = PhasorBall::mul(current, *base);
    bool any = false;
    for (const HarmonicSeries* s : group) {
      const auto c = s->coefficients();
      any = any || (i < c.size() && !c[i].is_exact_zero());
    }
    if (!any) continue;
    if (i >= entries.size()) invariant_failure("a harmonic index lies past its table");
    const HarmonicRow& row = entries[i];
    const Enclosure omega = row[0];
    const bool positive = positive_ratios(row);
    const ComplexBox box = PhasorBall::to_box(current);
    TaylorLaneCoefficients lane_coefficients;
    unsigned used = 0;
    for (std::size_t g = 0; g < N; ++g) {
      const auto coefficients = group[g]->coefficients();
      if (i >= coefficients.size() || coefficients[i].is_exact_zero()) continue;
      used |= 1u << g;
      lane_coefficients.re[g] = coefficients[i].re;
      lane_coefficients.im[g] = coefficients[i].im;
    }
    if (use_avx2 && positive && omega.lower > 0.0 && omega.lower <= omega.upper &&
        omega.upper - omega.upper == 0.0) {
      const double bounds[4] = {box.re.lower, box.re.upper, box.im.lower, box.im.upper};
      if (taylor_lane_step_avx2(row, bounds, lane_coefficients, used, sums)) continue;
    }
    for (std::size_t g = 0; g < N; ++g) {
      if ((used & (1u << g)) == 0) continue;
      const ComplexBox p =
          ComplexBox::scale_by_point(lane_coefficients.re[g], lane_coefficients.im[g], box);
      const Enclosure v0 = Enclosure::sparse_scale(p.re, 2.0);
      const Enclosure w = Enclosure::sparse_scale(p.im, 2.0);
      const Enclosure v1 = Enclosure::neg(Enclosure::sparse_mul(w, omega));
      plain_lane_step(row, positive, v0, v1, g, sums);
    }
  }
  return finish();
}

}  // namespace dsp::detail

#pragma once
// The one Taylor preparation behind every arity: the phasor powers are stepped once for
// the whole group, and each series adds its harmonics' chains of terms.

#include <array>
#include <cstddef>

#include "dsp/invariant.h"
#include "dsp/periodic/scalar_bounds.h"
#include "dsp/periodic/taylor/preparation.h"
#include "dsp/phasor_ball.h"

namespace dsp::detail {

template <std::size_t N>
std::array<TaylorSlot, N> prepare_taylor_group(const std::array<const HarmonicSeries*, N>& group,
                                               double a, double b) noexcept {
  std::array<TaylorSlot, N> slots{};
  if (a - a != 0.0 || b - b != 0.0) return slots;
  const HarmonicSeries* reference = nullptr;
  for (const HarmonicSeries* s : group) {
    if (s->state() == SeriesState::Normal) {
      reference = s;
      break;
    }
  }
  std::array<std::array<Enclosure, kTaylorOrders>, N> sums{};
  const auto finish = [&]() {
    for (std::size_t g = 0; g < N; ++g) {
      slots[g] = finish_taylor_slot(group[g]->state() == SeriesState::Zero, sums[g]);
    }
    return slots;
  };
  if (reference == nullptr) return finish();
  const Enclosure two_pi = reference->two_pi();
  const std::optional<PhasorBall> base = phase_rotation_enclosure(two_pi.lower, two_pi.upper, a, b);
  if (!base) {
    for (std::size_t g = 0; g < N; ++g) {
      if (group[g]->state() == SeriesState::Zero) slots[g] = finish_taylor_slot(true, sums[g]);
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
    const ComplexBox box = PhasorBall::to_box(current);
    for (std::size_t g = 0; g < N; ++g) {
      const auto coefficients = group[g]->coefficients();
      if (i >= coefficients.size() || coefficients[i].is_exact_zero()) continue;
      const HarmonicCoefficient c = coefficients[i];
      const ComplexBox p = ComplexBox::scale_by_point(c.re, c.im, box);
      std::array<Enclosure, kTaylorOrders> v;
      v[0] = Enclosure::sparse_scale(p.re, 2.0);
      const Enclosure w = Enclosure::sparse_scale(p.im, 2.0);
      v[1] = Enclosure::neg(Enclosure::sparse_mul(w, omega));
      auto& sum = sums[g];
      sum[0] = Enclosure::sparse_add(sum[0], v[0]);
      sum[1] = Enclosure::sparse_add(sum[1], v[1]);
      for (std::size_t m = 0; m + 2 < kTaylorOrders; ++m) {
        v[m + 2] = Enclosure::neg(Enclosure::sparse_mul(v[m], row[m + 1]));
        sum[m + 2] = Enclosure::sparse_add(sum[m + 2], v[m + 2]);
      }
    }
  }
  return finish();
}

}  // namespace dsp::detail

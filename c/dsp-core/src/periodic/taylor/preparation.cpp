#include "dsp/periodic/taylor/preparation.h"

#include "group.h"

namespace dsp {

TaylorSlot finish_taylor_slot(bool zero_series,
                              const std::array<Enclosure, kTaylorOrders>& terms) noexcept {
  TaylorSlot slot;
  if (zero_series) {
    slot.present = 1;
    return slot;
  }
  for (const Enclosure& e : terms) {
    if (e.lower - e.lower != 0.0 || e.upper - e.upper != 0.0) return slot;
  }
  slot.present = 1;
  slot.terms = terms;
  return slot;
}

TaylorSlot prepare_taylor(const HarmonicSeries& s0, double a, double b) noexcept {
  return detail::prepare_taylor_group<1>({&s0}, a, b)[0];
}

std::array<TaylorSlot, 2> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         double a, double b) noexcept {
  return detail::prepare_taylor_group<2>({&s0, &s1}, a, b);
}

std::array<TaylorSlot, 3> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         const HarmonicSeries& s2, double a, double b) noexcept {
  return detail::prepare_taylor_group<3>({&s0, &s1, &s2}, a, b);
}

}  // namespace dsp

/*
 * Offers the Taylor preparation for fixed numbers of series and for a span of one to four. The
 * entry points choose whether the AVX2 lanes may be used and hand over to the shared group
 * template, which ends by passing each series' summed terms to finish_taylor_slot.
 */
#include "dsp/periodic/taylor/preparation.h"

#include "dsp/enclosure/packed.h"
#include "group.h"

namespace dsp {

namespace detail {

// The static local is initialised once, even when several threads make the first call together.
bool taylor_lanes_avx2() noexcept {
  static const bool has = processor_has_avx2();
  return has;
}

}  // namespace detail

// A zero series is present with default terms, whatever was passed in. Otherwise a single infinite
// or NaN bound leaves the whole slot absent, with no terms copied.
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
  return detail::prepare_taylor_group<1>({&s0}, a, b, detail::taylor_lanes_avx2())[0];
}

std::array<TaylorSlot, 2> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         double a, double b) noexcept {
  return detail::prepare_taylor_group<2>({&s0, &s1}, a, b, detail::taylor_lanes_avx2());
}

std::array<TaylorSlot, 3> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         const HarmonicSeries& s2, double a, double b) noexcept {
  return detail::prepare_taylor_group<3>({&s0, &s1, &s2}, a, b, detail::taylor_lanes_avx2());
}

// Slots past series.size() keep their default value.
std::array<TaylorSlot, 4> prepare_taylor_with(bool use_avx2,
                                              std::span<const HarmonicSeries* const> series,
                                              double a, double b) noexcept {
  std::array<TaylorSlot, 4> out{};
  const auto copy = [&](const auto& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) out[i] = slots[i];
  };
  // The flag can only switch the lanes off: a request for AVX2 on a processor without it takes the
  // plain steps.
  const bool avx2 = use_avx2 && detail::taylor_lanes_avx2();
  // The group size is a template argument, so the runtime count has to be mapped to one of four
  // instantiations.
  switch (series.size()) {
    case 1:
      copy(detail::prepare_taylor_group<1>({series[0]}, a, b, avx2));
      break;
    case 2:
      copy(detail::prepare_taylor_group<2>({series[0], series[1]}, a, b, avx2));
      break;
    case 3:
      copy(detail::prepare_taylor_group<3>({series[0], series[1], series[2]}, a, b, avx2));
      break;
    case 4:
      copy(detail::prepare_taylor_group<4>({series[0], series[1], series[2], series[3]}, a, b,
                                           avx2));
      break;
    default:
      invariant_failure("a Taylor preparation of one to four series");
  }
  return out;
}

}  // namespace dsp

/*
 * Prepares four series over the same range in one group, so the phasor powers are stepped once for
 * all of them.
 */
#include "dsp/periodic/taylor/preparation.h"
#include "group.h"

namespace dsp {

std::array<TaylorSlot, 4> prepare_taylor(const HarmonicSeries& s0, const HarmonicSeries& s1,
                                         const HarmonicSeries& s2, const HarmonicSeries& s3,
                                         double a, double b) noexcept {
  return detail::prepare_taylor_group<4>({&s0, &s1, &s2, &s3}, a, b, detail::taylor_lanes_avx2());
}

}  // namespace dsp

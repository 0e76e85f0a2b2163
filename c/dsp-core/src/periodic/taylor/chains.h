#pragma once
// The per-harmonic step of the Taylor preparation with the group's series side by side in
// four lanes: each lane's chain of terms v[m + 2] = -(v[m] x ratio[m + 1]) from its first
// two terms, then the 25 terms added into the lane's sums. The lanes' sums are kept bound
// by bound (lower and upper of term m of lane g at [m][g]) for the whole preparation.

#include <array>
#include <cstddef>

#include "dsp/enclosure.h"
#include "dsp/periodic/taylor/series.h"

namespace dsp::detail {

struct TaylorLaneSums {
  alignas(32) double lower[kTaylorOrders][4]{};
  alignas(32) double upper[kTaylorOrders][4]{};
};

// The lanes' harmonic coefficients c = re + i im (zeros in unused lanes).
struct TaylorLaneCoefficients {
  alignas(32) double re[4]{};
  alignas(32) double im[4]{};
};

// Whether the processor has AVX2, detected once. [any thread]
bool taylor_lanes_avx2() noexcept;

// The step for the lanes whose bit is set in `used`, with the bits of the plain steps:
// each lane's first two terms 2 Re(c z) and -omega 2 Im(c z) for the phasor box z (bounds
// re.lower, re.upper, im.lower, im.upper; ComplexBox::scale_by_point, sparse_scale,
// sparse_mul and neg), its chain (sparse_mul and neg) and its sums (sparse_add). The row's
// entries 0..23 must be finite with 0 < lower <= upper. False, changing nothing, when a
// term, sum or result is not finite: the plain steps then decide. Built for AVX2; call it
// only where the processor has it. [any thread]
bool taylor_lane_step_avx2(const HarmonicRow& row, const double box[4],
                           const TaylorLaneCoefficients& c, unsigned used,
                           TaylorLaneSums& sums) noexcept;

}  // namespace dsp::detail

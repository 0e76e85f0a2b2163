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

struct TaylorLaneStart {
  alignas(32) double lower[2][4]{};  // terms 0 and 1
  alignas(32) double upper[2][4]{};
};

// The step for the lanes whose bit is set in `used`, with the bits of the plain steps
// (Enclosure::sparse_mul, neg and sparse_add). The row's ratios 1..23 must be finite with
// 0 < lower <= upper. False, changing nothing, when a start term, sum or result is not
// finite: the plain steps then decide. Built for AVX2; call it only where the processor
// has it. [any thread]
// Whether the processor has AVX2, detected once. [any thread]
bool taylor_lanes_avx2() noexcept;

bool taylor_lane_step_avx2(const HarmonicRow& row, const TaylorLaneStart& start, unsigned used,
                           TaylorLaneSums& sums) noexcept;

}  // namespace dsp::detail

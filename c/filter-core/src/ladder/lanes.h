#pragma once
// The accurate Newton solves of up to four ladder filters in lockstep, one filter a lane.
// Two builds of one kernel: baseline (128-bit vectors) and AVX2 (256-bit), which give the
// same bits, since every lane runs the same IEEE operations in the same order as the
// single-filter solve.

#include "filter/ladder_filter.h"

namespace filter {

struct LaneSolves {
  int count;  // 1 .. 4
  LadderSolveInput in[4];
  const double* guess[4];
  LadderStageMemo* memo[4];
  LadderSolution out[4];
};

namespace ladder_lanes_baseline {
void newton(LaneSolves& solves) noexcept;
}
namespace ladder_lanes_avx2 {
void newton(LaneSolves& solves) noexcept;
}

}  // namespace filter

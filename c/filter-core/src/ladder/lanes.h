#pragma once
// One sample of four ladder filters' accurate steps in lockstep, one filter a lane. Two builds
// of one kernel: baseline (128-bit vectors) and AVX2 (256-bit), which give the same bits,
// since every lane runs the same IEEE operations in the same order as the single filter's
// step.

#include <cstddef>

#include "filter/ladder_filter.h"

namespace filter {

// The first `lanes` (1 .. 4) lanes step; any beyond them are padding: their filters are only
// read (any filter will do), nothing is written for them, and they cost no math call.
struct LaneSteps {
  LadderFilter* filter[4];     // distinct, each saturating (c != 0)
  double x[4];                 // the solves' inputs, gained
  double c[4];                 // the filters' saturations
  LadderStepResult* step;      // each lane's step result, when not null
  LadderOutputsPrecise* taps;  // each lane's taps (ladder_taps of its step), when not null
  int lanes = 4;               // the lanes that step
};

// step on each of two groups (their filters distinct), the two solves' passes taken in
// turn so that one's latency overlaps the other's work; the same bits as two steps.
// scalar_exp: std::exp of four values as the kernel takes the input stage's exponential
// (the AVX2 build's only on the vector math's wide road).
namespace ladder_lanes_baseline {
void step(LaneSteps& steps) noexcept;
void step_pair(LaneSteps& first, LaneSteps& second) noexcept;
void scalar_exp(const double x[4], double out[4]) noexcept;
}  // namespace ladder_lanes_baseline
namespace ladder_lanes_avx2 {
void step(LaneSteps& steps) noexcept;
void step_pair(LaneSteps& first, LaneSteps& second) noexcept;
void scalar_exp(const double x[4], double out[4]) noexcept;
}  // namespace ladder_lanes_avx2

// process_precise's outputs from a step. [audio thread]
LadderOutputsPrecise ladder_taps(const LadderStepResult& step) noexcept;

// ladder_step(filters[i], x[i], true) for i < count, its result into steps[i] and its taps
// into taps[i] (either array may be null); four saturating filters at a time step in
// lockstep. [audio thread]
void step_lanes(LadderFilter* const filters[], const double x[], LadderStepResult steps[],
                LadderOutputsPrecise taps[], std::size_t count) noexcept;

}  // namespace filter

#pragma once
// The ladder solver's limits and bounds, read by the single step (step.cpp), the lockstep
// kernel (lanes_kernel.h) and the parameter code. The kernel must give the single step's
// bits, so both take every limit from here: a limit changed in one would silently part them.
// Everything here has internal linkage, so no AVX2 object shares a symbol with the baseline.

namespace filter {

// Newton steps of one sample's solve; a solve that has not met its tolerance after them
// returns its last point (and the step counts a miss).
constexpr int kLadderNewtonSteps = 16;
// Trial points of one Newton step: a trial whose measure does not fall halves the step's
// length, and the last trial (length 1/256) is taken whatever its measure.
constexpr int kLadderStepTrials = 9;
constexpr double kLadderStepShrink = 0.5;
// The accurate form's tolerance on the scaled residual, 2^-46.
constexpr double kLadderAccurateTolerance = 1.4210854715202004e-14;
// The basic form's tolerance is (largest |state| + 1) times this.
constexpr double kLadderBasicToleranceScale = 1e-10;
// Inputs, stage outputs, states and taps are clamped to +/- this; a stage value or state
// beyond it counts as sanitised.
constexpr double kLadderValueLimit = 1e6;
// The basic form flushes stage outputs and states smaller than this in magnitude to zero,
// so that a decaying filter never computes on subnormals.
constexpr double kLadderFlushBelow = 1e-30;

namespace {

// v clamped to +/- kLadderValueLimit (a NaN passes through).
inline double clamp_ladder_value(double v) noexcept {
  return v < -kLadderValueLimit ? -kLadderValueLimit
                                : (v > kLadderValueLimit ? kLadderValueLimit : v);
}

}  // namespace
}  // namespace filter

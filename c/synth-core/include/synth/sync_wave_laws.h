#pragma once
// Exact integrals of a basic waveform whose phase runs in at most two straight segments
// within a window (a hard-synced frame): the waveform's breakpoints split each segment
// into pieces on which it is linear in time, so each piece integrates in closed form
// against cubic kernels or a linear weight. The sine has its own closed forms.

#include <array>
#include <cstdint>

#include "synth/waveform.h"

namespace synth {

struct SyncSegmentSpan {
  double begin = 0.0;         // t0, caller's time unit
  double end = 0.0;           // t1
  double phase_offset = 0.0;  // cycles; the phase at t0 is wrap(offset + base)
  double rate = 0.0;          // cycles per time unit
};

struct SyncSegments {
  std::array<SyncSegmentSpan, 2> segments{};
  std::uint64_t count = 0;  // 0..2; more is a broken invariant of the caller
};

struct SyncBreakpoints {
  std::array<double, 7> times{};  // ascending
  std::uint64_t count = 0;        // 2..7
};

// Four cubics a0 + a1 t + a2 t^2 + a3 t^3, kernel after kernel.
using CubicKernels = std::array<double, 16>;

// x wrapped into [0, 1); a non-finite x is 0.
double sync_wrap(double x) noexcept;

// The segment's ends and the times inside it (strictly) where the phase
// phi0 + rate (t - t0) meets a level where the waveform breaks. [audio thread]
SyncBreakpoints sync_breakpoints(double width, Waveform waveform, const SyncSegmentSpan& segment,
                                 double start_phase) noexcept;

// The integrals of the waveform times each kernel over all segments. [audio thread]
std::array<double, 4> wave_kernel_moments(double width, double base, Waveform waveform,
                                          const SyncSegments& segments,
                                          const CubicKernels& kernel) noexcept;

// The integral of the waveform times (c + d t) over all segments; -0.0 without segments.
// [audio thread]
double wave_linear_integral(double width, double base, Waveform waveform,
                            const SyncSegments& segments, double c, double d) noexcept;

}  // namespace synth

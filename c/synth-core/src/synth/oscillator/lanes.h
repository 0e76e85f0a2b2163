#pragma once
// Four compensated saw oscillators stepped side by side: the kernel's two builds
// (lanes_baseline.cpp, lanes_avx2.cpp) over plain arrays, so that neither build includes a
// header with inline functions.

namespace synth::oscillator_lanes {

// Four lanes' saw state before the sample, each value where its lane keeps it: the phase
// (hi + lo), its period, the step correction width and the rate (phase units a frame). The
// kernel reads them lane by lane: copied into arrays one at a time, they would be read back
// as whole vectors through stores that cannot be forwarded (a stall of a dozen cycles or
// more a vector).
struct SawLanes {
  const double* phase_hi[4];
  const double* phase_lo[4];
  const double* period[4];
  const double* width[4];
  const double* rate[4];
};

// The four lanes' clamped samples and their phases after the step.
struct SawSteps {
  double sample[4];
  double phase_hi[4];
  double phase_lo[4];
};

// True, with `out` written, when every lane is surely clear of its edge (the sample is the
// uncorrected ramp) and its phase steps forward without wrapping, with the same binary64
// operations as the single oscillator; false otherwise, `out` untouched and the caller steps
// each lane alone.
using SawStep = bool (*)(const SawLanes& in, SawSteps& out) noexcept;

bool saw_baseline(const SawLanes& in, SawSteps& out) noexcept;
bool saw_avx2(const SawLanes& in, SawSteps& out) noexcept;

}  // namespace synth::oscillator_lanes

#pragma once
// The filter bank's per-frame arithmetic after its settings: the fourteen sections
// stepped, limited, weighted by their levels and scaled by the output gain. One kernel,
// two builds with the same IEEE operations per lane in the same order: a baseline one of
// 128-bit pairs and one of 256-bit vectors built for AVX (never FMA), chosen at run time.
// Plain pointers only: the AVX object must define no inline function a baseline caller
// could be linked to.

namespace synth::filter_bank {

// The sections' coefficients and states, section by section, sixteen lanes each (the two
// past the fourteen sections hold zeros and are never read).
struct FrameLanes {
  const double* a1;
  const double* a2;
  const double* a3;
  const double* k;
  double* s1;
  double* s2;
};

// One frame from the limited input x: writes the fourteen scaled section outputs to
// out[0..13] and returns the wet sum, the weighted sections added in section order.
// `levels` and `offsets` hold the fourteen binary32 section levels and their offsets.
// [audio thread]
double frame_baseline(const FrameLanes& lanes, const float* levels, const float* offsets, double x,
                      double gain, float* out) noexcept;
double frame_avx(const FrameLanes& lanes, const float* levels, const float* offsets, double x,
                 double gain, float* out) noexcept;

}  // namespace synth::filter_bank

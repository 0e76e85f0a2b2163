#pragma once
// The prepared form of a spectral bank: for every partial of every frame its starting
// phasor, its phase as a signed fraction of a cycle and the wrapped phase step to the
// same partial of the next frame, so that spectral nodes morph between frames without
// per-sample trigonometry. Built once per bank at admission. [worker]

#include <cstddef>
#include <span>
#include <vector>

#include "synth/wavetable/bank_reuse.h"

namespace synth {

struct PreparedPartial {
  double phasor_re = 0.0;       // level x cos(2 pi phase_fraction)
  double phasor_im = 0.0;       // level x sin(2 pi phase_fraction)
  double phase_fraction = 0.0;  // phase - trunc(phase): keeps the phase's sign
  double phase_step = 0.0;      // to the next frame's partial, in [-0.5, 0.5)
  float ratio = 0.0f;
  float level = 0.0f;
  float phase = 0.0f;
  friend bool operator==(const PreparedPartial&, const PreparedPartial&) = default;
};

struct PreparedSpectrum {
  // One list per frame, each of exactly `partial_count` entries; the last frame steps to
  // itself (steps 0). A frame or partial index outside `frames` is a broken invariant.
  static std::vector<std::vector<PreparedPartial>> build(
      std::span<const std::vector<SpectralPartial>> frames, std::size_t frame_count,
      std::size_t partial_count);
};

}  // namespace synth

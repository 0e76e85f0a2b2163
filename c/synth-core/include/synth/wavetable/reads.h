#pragma once
// A crude but certified read of a wavetable mixture: an enclosure of everything it can
// output while the phase, the morph position and the fundamental stay within ranges.

#include <cstdint>
#include <optional>

#include "dsp/enclosure.h"
#include "synth/wavetable/reconstruction.h"

namespace synth {

struct LevelRead {
  bool read = false;
  double lower = 0.0;
  double upper = 0.0;
};

// Level l read with linear frame interpolation over the position range [p0, p1]; a level
// past the table aborts. [any thread]
LevelRead read_level_enclosure(const FrameRangeTable& table, std::uint64_t level, double phase0,
                               double phase1, double position0, double position1) noexcept;

// The hull over the levels that carry the frequency range [f0, f1] (Hz, its magnitude) at
// `sample_rate`, each cross-faded into the next inside its band; none when a read fails or
// an input is not finite. [any thread]
std::optional<dsp::Enclosure> read_mixture_enclosure(const FrameRangeTable& table, double phase0,
                                                     double phase1, double position0,
                                                     double position1, double f0, double f1,
                                                     double sample_rate) noexcept;

}  // namespace synth

#pragma once
// One sample of a unison voice's saw, pulse or triangle oscillators, stepped side by side:
// the band-limited step's binary32 operations per lane in its order (its branches as
// selections, its divisions made for every lane), then each oscillator's binary64 output
// and the two pan sums, added in oscillator order. Two builds of one kernel with the same
// bits: a baseline one of four lanes a vector and one of eight built for AVX (never FMA),
// chosen at run time. Plain pointers only, as unison_lanes.h explains.

#include "synth/unison_lanes.h"

namespace synth::unison_lanes {

// Steps oscillators 0 .. count - 1 (1..16) one sample, writes their outputs
// (level x sample x gain, rounded to binary32) to out[0 .. count), nothing past them, and
// returns the sums of the outputs times their pan gains. [audio thread] (Step and PanSums,
// in synth/unison_lanes.h.)

struct Steps {
  int width;  // oscillators a vector, a power of two
  Step saw;
  Step pulse;
  Step triangle;
};

extern const Steps kBaseline;
extern const Steps kAvx;

}  // namespace synth::unison_lanes

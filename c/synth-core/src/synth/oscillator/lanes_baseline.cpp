// The saw lanes' baseline build: the 256-bit vectors become pairs of 128-bit ones.
#include "lanes_kernel.h"

namespace synth::oscillator_lanes {

bool saw_baseline(const SawLanes& in, SawSteps& out) noexcept {
  return saw_lanes(in, out);
}

}  // namespace synth::oscillator_lanes

// The saw lanes' AVX2 build (-mavx2, never -mfma: its one fused multiply-add is written out),
// taken where filter::vector_math_wide() holds (AVX2 and FMA).
#ifdef __FMA__
#error "built without -mfma: a contracted a x b + c would change the lanes' bits"
#endif

#include "lanes_kernel.h"

namespace synth::oscillator_lanes {

bool saw_avx2(const SawLanes& in, SawSteps& out) noexcept {
  return saw_lanes(in, out);
}

}  // namespace synth::oscillator_lanes

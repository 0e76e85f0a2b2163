// Built with -mavx2 (and no FMA): the lockstep kernel four lanes a 256-bit vector.
#include "ladder/lanes_kernel.h"

namespace filter::ladder_lanes_avx2 {

void newton(LaneSolves& solves) noexcept {
  solve_lanes(solves);
}

}  // namespace filter::ladder_lanes_avx2

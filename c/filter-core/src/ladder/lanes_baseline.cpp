#include "ladder/lanes_kernel.h"

namespace filter::ladder_lanes_baseline {

void newton(LaneSolves& solves) noexcept {
  solve_lanes(solves);
}

}  // namespace filter::ladder_lanes_baseline

// Built with -mavx (never -mfma): eight lanes a vector, the same operations per lane as the
// baseline build.
namespace synth::unison_lanes {
namespace {
constexpr int kWidth = 8;
}
}  // namespace synth::unison_lanes

#include "lanes_kernel.h"

namespace synth::unison_lanes {

const Steps kAvx{kWidth, saw, pulse, triangle};

}  // namespace synth::unison_lanes

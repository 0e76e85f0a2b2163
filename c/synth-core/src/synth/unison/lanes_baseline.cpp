// Four lanes a vector: the 128-bit registers every x86-64 processor has.
namespace synth::unison_lanes {
namespace {
constexpr int kWidth = 4;
}
}  // namespace synth::unison_lanes

#include "lanes_kernel.h"

namespace synth::unison_lanes {

const Steps kBaseline{kWidth, saw, pulse, triangle};

}  // namespace synth::unison_lanes

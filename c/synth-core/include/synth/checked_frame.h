#pragma once
// The result of one voice's checked output frame, which the staged render loop reads.

#include <cstdint>
#include <expected>

#include "synth/phase_source_nodes.h"

namespace synth {

// A checked frame that failed: the node's id, the internal frame (0..3) and why.
struct CheckedFrameFault {
  std::uint32_t node = 0;
  std::uint8_t lane = 0;
  RenderFaultCause cause;
};
// True: a frame was written to the two places; false: the voice is silent.
using CheckedFrame = std::expected<bool, CheckedFrameFault>;

}  // namespace synth

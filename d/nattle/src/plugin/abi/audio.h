#pragma once
// The per-frame body of one host process call: the block's input copied into
// scratch (so the host may hand the same memory as input and output), then for
// every frame the automation at that frame, the engine's frame step (heard
// patch, main chain, audition chain with its warm-up and 8 ms crossfade, scope
// tap) and the output; at the end the output's silence flags.

#include <cstdint>
#include <span>

#include "plugin/abi/automation.h"
#include "vst3/abi/block_road.h"

namespace nattle {
class MixProcessor;
}

namespace nattle::plugin {

// The host's buses of one block, validated by the process entry.
using AudioBlockBuffers = vst3::abi::BlockBuses;

struct AudioBlockContext {
  std::int32_t frames = 0;  // equal to the buffers' frame count, above 0
  AutomationLanes& lanes;   // lanes that run out are retired here
  MixProcessor& engine;     // prepare_block has run; publish follows
};

// Renders the block. kInvalidArgument, with nothing written and no parameter
// applied, when there is input and the frame count exceeds either scratch
// buffer; otherwise kResultOk. More than 40 filled lanes or a frame count other
// than the buffers' is a broken invariant. [audio thread]
vst3::abi::tresult process_audio_block(const AudioBlockBuffers& buffers,
                                       std::span<float> scratch_left,
                                       std::span<float> scratch_right,
                                       AudioBlockContext context) noexcept;

}  // namespace nattle::plugin

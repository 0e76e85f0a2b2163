/*
 * Renders one block frame by frame, advancing the live automation lanes before each engine step so
 * that a point at frame i already shapes sample i. The shape of the block is checked before any
 * sample is copied or any lane moves.
 */
#include "plugin/abi/audio.h"

#include <algorithm>

#include "base/invariant.h"
#include "nattle/realtime/mix_processor.h"

namespace nattle::plugin {

vst3::abi::tresult process_audio_block(const AudioBlockBuffers& buffers,
                                       std::span<float> scratch_left,
                                       std::span<float> scratch_right,
                                       AudioBlockContext context) noexcept {
  if (context.lanes.count > kMaxLanes) base::fail_invariant("more than 40 automation lanes");
  // The sign test comes first, so the cast never sees a negative count. A block of 0 frames fails
  // here too and has to be handled by the caller, for example with
  // AutomationLanes::apply_remaining.
  if (context.frames <= 0 || static_cast<std::uint32_t>(context.frames) != buffers.frames)
    base::fail_invariant("block frames differ from the buffers' frames");
  const auto frames = static_cast<std::size_t>(context.frames);

  if (buffers.has_input) {
    if (frames > scratch_left.size() || frames > scratch_right.size())
      return vst3::abi::kInvalidArgument;
    // Both channels are copied before the loop writes any output, because output_left may share
    // memory with either input channel.
    std::copy_n(buffers.input_left, frames, scratch_left.data());
    std::copy_n(buffers.input_right, frames, scratch_right.data());
  }

  AutomationLanes& lanes = context.lanes;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto frame = static_cast<std::int32_t>(i);
    for (std::size_t k = 0; k < lanes.count; ++k) {
      AutomationLane& lane = lanes.slots[k];
      // A lane that has run out is only marked, so the other slots keep their places; the test on
      // the mark keeps advance from being called with kRetiredLane as a parameter id.
      if (lane.parameter != kRetiredLane && !lane.advance(frame, context.engine))
        lane.parameter = kRetiredLane;
    }
    const fx::mixbus::StereoFrame in =
        buffers.has_input ? fx::mixbus::StereoFrame{scratch_left[i], scratch_right[i]}
                          : fx::mixbus::StereoFrame{0.0f, 0.0f};
    const fx::mixbus::StereoFrame out = context.engine.process_frame(in);
    buffers.output_left[i] = out.left;
    buffers.output_right[i] = out.right;
  }
  vst3::abi::mark_silent_channels(buffers);
  return vst3::abi::kResultOk;
}

}  // namespace nattle::plugin

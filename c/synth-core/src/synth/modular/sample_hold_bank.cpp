/*
 * Runs a bank of sample-and-hold lanes, one frame per call, in binary32 or binary64 through the
 * same template. Each lane turns its clock into edges with hysteresis, lets a reset load a set
 * value, and otherwise captures its signal as its mode asks. Held values and edge detectors
 * persist between frames, and both precisions work on the same ones. Gain and offset apply only on
 * the way out, so changing them moves the output without a new capture.
 */
#include "synth/sample_hold_bank.h"

#include <cmath>

namespace synth {

namespace {

// Fractional controls pick the nearest mode: 1.4 becomes 1 and 1.5 becomes 2.
CaptureMode capture_mode(float x) noexcept {
  const float v = sanitize_control(x, 0.0f, 0.0f, 4.0f);
  // v is within 0..4: adding one half and truncating rounds half away from zero.
  return static_cast<CaptureMode>(static_cast<int>(v + 0.5f));
}

}  // namespace

template <typename T>
void SampleHoldBank::frame(std::span<const SampleHoldLaneParams> params,
                           const SampleHoldInputs<T>& inputs, std::uint32_t lane_count,
                           SampleHoldOutputs<T>& outputs) noexcept {
  if (lane_count > kSampleHoldLanes) invariant_failure("sample and hold: more than 32 lanes");
  if (lane_count == 0) {
    outputs.any_sampled = outputs.any_tracking = false;
    initialised = true;
    return;
  }
  // Updated once per frame, outside the loop, so every active lane sees the same common reset
  // edge.
  const bool common_reset_rose =
      common_reset.update_reset(inputs.reset.connected, inputs.reset.value);
  outputs.any_sampled = false;
  outputs.any_tracking = false;
  for (std::uint32_t i = 0; i < lane_count; ++i) {
    // Lanes beyond the end of params run on default parameters.
    const SampleHoldLaneParams p = i < params.size() ? params[i] : SampleHoldLaneParams{};
    const CaptureMode mode = capture_mode(p.capture);
    const T t = sanitize_control(p.clock_threshold, 0.5f, -16.0f, 16.0f);
    // Half the width goes to each side of the threshold: 0.5 with width 0.2 rises at 0.6 and falls
    // at 0.4.
    const T h = sanitize_control(p.hysteresis_width, 0.0f, 0.0f, 32.0f) * 0.5f;
    const T reset_value = sanitize_control(p.reset_value, 0.0f, -1000000.0f, 1000000.0f);
    const double gain = sanitize_control(p.gain, 1.0f, -16.0f, 16.0f);
    const double offset = sanitize_control(p.offset, 0.0f, -1000000.0f, 1000000.0f);

    // A connected lane clock overrides the common one, also when it is zero or a fault.
    const OptionalInput<T>& clock = inputs.clocks[i].connected ? inputs.clocks[i] : inputs.clock;
    const bool valid = clock.connected && std::isfinite(clock.value);
    // The detector is updated even when the lane is disabled or in reset, so an edge seen then is
    // used up and is not captured later.
    const Edge edge = clock_edges[i].update(valid, clock.value, T(t + h), T(t - h));
    const bool lane_reset_rose =
        reset_edges[i].update_reset(inputs.resets[i].connected, inputs.resets[i].value);
    const bool reset = common_reset_rose || lane_reset_rose;
    // The first frame loads the reset value without any reset edge. Only a real reset edge also
    // blocks capture in the same frame.
    if (reset || !initialised) held[i] = reset_value;

    bool capture = false;
    bool tracking = false;
    if (valid && inputs.enable && !reset) {
      const bool high = clock_edges[i].high;
      switch (mode) {
        case CaptureMode::Rising:
          capture = edge == Edge::Rising;
          break;
        case CaptureMode::Falling:
          capture = edge == Edge::Falling;
          break;
        case CaptureMode::Both:
          capture = edge != Edge::None;
          break;
        case CaptureMode::TrackHigh:
          capture = tracking = high;
          break;
        case CaptureMode::TrackLow:
          capture = tracking = !high;
          break;
      }
    }
    bool sampled = false;
    // A non-finite signal leaves the held value as it was; a tracking lane still reports tracking,
    // but not sampled.
    if (capture && std::isfinite(inputs.signals[i])) {
      held[i] = inputs.signals[i];
      sampled = true;
    }
    const T h_value = static_cast<T>(held[i]);
    outputs.raw[i] = h_value;
    // Worked out in double for both precisions: held 0.5 with gain 2 and offset 1 gives 2.
    outputs.value[i] = static_cast<T>(
        clamp_keep_nan(gain * static_cast<double>(h_value) + offset, -1000000.0, 1000000.0));
    outputs.sampled[i] = sampled;
    outputs.tracking[i] = tracking;
    outputs.any_sampled = outputs.any_sampled || sampled;
    outputs.any_tracking = outputs.any_tracking || tracking;
  }
  initialised = true;
}

void SampleHoldBank::process_frame(std::span<const SampleHoldLaneParams> params,
                                   const SampleHoldInputs<float>& inputs, std::uint32_t lane_count,
                                   SampleHoldOutputs<float>& outputs) noexcept {
  frame(params, inputs, lane_count, outputs);
}

void SampleHoldBank::process_frame_binary64(std::span<const SampleHoldLaneParams> params,
                                            const SampleHoldInputs<double>& inputs,
                                            std::uint32_t lane_count,
                                            SampleHoldOutputs<double>& outputs) noexcept {
  frame(params, inputs, lane_count, outputs);
}

}  // namespace synth

/*
 * Advances a bank of delayed pulse generators by one sample per call. A trigger edge starts a
 * channel's delay countdown, whose end raises an event and starts the pulse countdown. Channels
 * run in index order because a finished delay can start the next channel within the same frame.
 * Edge detection comes first, so the detectors follow their inputs even in frames that a reset or
 * a low enable cuts short.
 */
#include <algorithm>
#include <cmath>

#include "synth/trigger_delay.h"

namespace synth {

namespace {

BusyRetrigger busy_mode(float x) noexcept {
  const float v = sanitize_control(x, 1.0f, 0.0f, 2.0f);
  // v is within 0..2: adding one half and truncating rounds half away from zero.
  return static_cast<BusyRetrigger>(static_cast<int>(v + 0.5f));
}

struct Sanitized {
  float delay, width, threshold, half_width, level;
  BusyRetrigger busy;
};

Sanitized sanitized(const TriggerDelayChannelParams& p) noexcept {
  return {sanitize_control(p.delay_ms, 0.0f, 0.0f, 60000.0f),
          sanitize_control(p.pulse_width_ms, 10.0f, 0.0f, 60000.0f),
          sanitize_control(p.trigger_threshold, 0.5f, -16.0f, 16.0f),
          sanitize_control(p.hysteresis_width, 0.0f, 0.0f, 32.0f) * 0.5f,
          sanitize_control(p.pulse_level, 1.0f, -16.0f, 16.0f),
          busy_mode(p.busy_retrigger)};
}

}  // namespace

TriggerDelayBank::TriggerDelayBank(float sample_rate, std::uint32_t count) noexcept
    : clock(sample_rate), channel_count(std::clamp<std::uint32_t>(count, 1, 32)) {}

void TriggerDelayBank::process_frame(std::span<const TriggerDelayChannelParams> params,
                                     const TriggerDelayInputs& inputs, TriggerCoupling coupling,
                                     TriggerDelayOutputs& outputs) noexcept {
  std::array<Sanitized, kTriggerDelayChannels> p;
  std::array<bool, kTriggerDelayChannels> edge{};
  for (std::uint32_t i = 0; i < channel_count; ++i) {
    // Channels past the end of params run on default parameters.
    p[i] = sanitized(i < params.size() ? params[i] : TriggerDelayChannelParams{});
    const OptionalInput<float>& t = inputs.triggers[i];
    edge[i] = channels[i].trigger.update(t.connected, t.value, p[i].threshold + p[i].half_width,
                                         p[i].threshold - p[i].half_width) == Edge::Rising;
  }
  const bool reset_rose = reset.update_reset(inputs.reset.connected, inputs.reset.value);

  outputs = TriggerDelayOutputs{};
  if (reset_rose) {
    for (TriggerDelayChannel& c : channels) {
      c.delay_countdown = c.latched_width = c.pulse_countdown = 0;
      c.waiting = c.chain = false;
    }
  }
  if (reset_rose || !inputs.enable) {
    // Time is paused: nothing advances or starts, and trigger edges are lost.
    for (std::uint32_t i = 0; i < channel_count; ++i) {
      outputs.busy[i] = channels[i].waiting || channels[i].pulse_countdown > 0;
      outputs.any_busy = outputs.any_busy || outputs.busy[i];
    }
    return;
  }

  bool carry = false;
  // Channel 0's edge starts all channels in parallel mode; the others still answer to their own
  // edges.
  const bool parallel = coupling == TriggerCoupling::Parallel && edge[0];
  for (std::uint32_t i = 0; i < channel_count; ++i) {
    TriggerDelayChannel& c = channels[i];
    if (edge[i] || parallel || carry) {
      // Times are converted only when a channel is triggered, so later changes leave a running
      // countdown alone. Rounding up makes a positive delay last at least one sample.
      const std::uint64_t delay = clock.samples(p[i].delay, inputs.delay_offset_ms[i]).ceiling;
      const std::uint64_t width = clock.samples(p[i].width, inputs.width_offset_ms[i]).ceiling;
      const bool idle = !c.waiting && c.pulse_countdown == 0;
      if (idle || p[i].busy == BusyRetrigger::Restart) {
        c.waiting = true;
        c.delay_countdown = delay;
        c.latched_width = width;
        c.pulse_countdown = 0;
        // Latched at the start, so a change of coupling during the delay does not alter whether
        // this channel passes its trigger on.
        c.chain = carry || coupling == TriggerCoupling::Series;
      } else if (p[i].busy == BusyRetrigger::Extend) {
        // Extending never moves the pending event: it only lengthens the coming pulse, or the
        // remaining one, and never shortens either.
        if (c.waiting) {
          c.latched_width = std::max(c.latched_width, width);
        } else {
          c.pulse_countdown = std::max(c.pulse_countdown, width);
        }
      }
    }
    bool high = false;
    // A zero delay fires in the frame of its trigger. A zero width still gives the event, but no
    // pulse and no busy flag.
    if (c.waiting && c.delay_countdown == 0) {
      c.waiting = false;
      c.pulse_countdown = c.latched_width;
      outputs.event[i] = true;
      high = c.latched_width > 0;
      outputs.busy[i] = high;
      carry = c.chain;
    } else {
      high = c.pulse_countdown > 0;
      outputs.busy[i] = high || c.waiting;
      carry = false;
    }
    outputs.pulse_high[i] = high;
    outputs.gate[i] = high ? p[i].level : 0.0f;
    // Counting down after the outputs are set makes the lengths exact: a delay of 3 fires three
    // frames after the trigger, and a width of 2 is high for two frames.
    if (c.delay_countdown > 0) --c.delay_countdown;
    if (c.pulse_countdown > 0) --c.pulse_countdown;
    outputs.any_busy = outputs.any_busy || outputs.busy[i];
    outputs.any_event = outputs.any_event || outputs.event[i];
  }
}

}  // namespace synth

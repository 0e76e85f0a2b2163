/*
 * Adapts flat lists of inputs and controls to the sample-hold and trigger-delay kernels, and
 * writes their results back to flat outputs. Each frame decodes the controls into lane or channel
 * settings, fills a frame structure from the inputs, runs the kernel, then lays out the results.
 * Which ports have a source is stored by rebind, not worked out per frame, so it must be called
 * again when the bindings change. Edge tracking and held values live on between frames.
 */
#include <algorithm>

#include "adapter_inputs.h"
#include "synth/event_node_adapters.h"

namespace synth {
namespace {

using adapter_inputs::at;
using adapter_inputs::bound;
using adapter_inputs::flag;

}  // namespace

// The capture comes before the output, so a frame that triggers already puts out its own input
// rather than the earlier value.
void SampleHoldNode::process_frame(std::span<const float> in, std::span<float> out) noexcept {
  if (in.size() < 2 || out.empty()) invariant_failure("sample-hold node: ports missing");
  if (trigger.update(in[1])) held = in[0];
  out[0] = held;
}

SampleHoldBankAdapter::SampleHoldBankAdapter(std::uint8_t lane_count,
                                             InputBindings bindings) noexcept
    : lane_count_(cap_count(lane_count, kSampleHoldLanes)) {
  // Runs after lane_count_ has been capped, because rebind uses it to bound its writes into the
  // per-lane arrays.
  rebind(bindings);
}

// Ports 0 to 2 are shared by the bank; lane j then takes its signal, clock and reset at 3 + 3j, 4
// + 3j and 5 + 3j. Lane 1, for example, uses ports 6, 7 and 8.
void SampleHoldBankAdapter::rebind(InputBindings bindings) noexcept {
  reset_connected_ = bound(bindings, 1);
  for (std::size_t j = 0; j < lane_count_; ++j) {
    clock_connected_[j] = bound(bindings, 4 + 3 * j);
    lane_reset_connected_[j] = bound(bindings, 5 + 3 * j);
  }
}

// Fills the lane settings and returns how many lanes have a full set of controls, at most
// lane_count_. Control 0 belongs to the bank and each lane takes six after it, so 13 controls
// serve (13 - 1) / 6 = 2 lanes. Lanes past the returned count keep old settings, so callers must
// use only the first n.
template <typename P>
std::size_t SampleHoldBankAdapter::read_lanes(std::span<const P> c) noexcept {
  if (c.empty()) invariant_failure(kControlStorageMismatch);
  const std::size_t n = std::min<std::size_t>((c.size() - 1) / 6, lane_count_);
  if (n > kSampleHoldLanes) invariant_failure("sample-hold bank: more than 32 lanes");
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t b = 1 + 6 * j;
    SampleHoldLaneParams& lane = lanes_[j];
    // Binary64 controls are narrowed here as well, so the wide path gains precision in its signals
    // but not in its lane settings.
    lane.capture = static_cast<float>(capture_mode(saturating_byte(static_cast<float>(c[b]))));
    // The kernel makes each value finite and clamps it.
    lane.clock_threshold = static_cast<float>(c[b + 1]);
    lane.hysteresis_width = static_cast<float>(c[b + 2]);
    lane.gain = static_cast<float>(c[b + 3]);
    lane.offset = static_cast<float>(c[b + 4]);
    lane.reset_value = static_cast<float>(c[b + 5]);
  }
  return n;
}

void SampleHoldBankAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                          std::span<float> out) noexcept {
  const std::size_t n = read_lanes(c);
  // The common clock counts as connected whether or not port 0 has a source; an absent input then
  // reads as 0.
  frame_.clock = {true, at(in, 0)};
  frame_.reset = {reset_connected_, at(in, 1)};
  frame_.enable = at(in, 2) >= 0.5f;
  for (std::size_t j = 0; j < n; ++j) {
    frame_.signals[j] = at(in, 3 + 3 * j);
    frame_.clocks[j] = {clock_connected_[j], at(in, 4 + 3 * j)};
    frame_.resets[j] = {lane_reset_connected_[j], at(in, 5 + 3 * j)};
  }
  kernel_.process_frame(std::span(lanes_).first(n), frame_, static_cast<std::uint32_t>(n),
                        results_);
  if (out.size() < 2) invariant_failure("sample-hold bank: outputs missing");
  out[0] = flag(results_.any_sampled);
  out[1] = flag(results_.any_tracking);
  // Each lane fills four outputs after the two shared ones, and a lane that does not fit whole is
  // left out. Ten outputs hold (10 - 2) / 4 = 2 lanes.
  const std::size_t written = std::min((out.size() - 2) / 4, n);
  for (std::size_t j = 0; j < written; ++j) {
    out[2 + 4 * j] = results_.raw[j];
    out[3 + 4 * j] = results_.value[j];
    out[4 + 4 * j] = flag(results_.sampled[j]);
    out[5 + 4 * j] = flag(results_.tracking[j]);
  }
}

// The binary64 twin of process_frame, on the same kernel and the same lane settings. It insists on
// the three shared inputs, while missing lane inputs still read as 0.
template <typename P>
void SampleHoldBankAdapter::wide_frame(std::span<const double> in, std::span<const P> c,
                                       std::span<double> out) noexcept {
  if (in.size() < 3) invariant_failure("sample-hold bank: inputs missing");
  const std::size_t n = read_lanes(c);
  const auto input = [&](std::size_t i) { return i < in.size() ? in[i] : 0.0; };
  wide_frame_.clock = {true, in[0]};
  wide_frame_.reset = {reset_connected_, in[1]};
  wide_frame_.enable = in[2] >= 0.5;
  for (std::size_t j = 0; j < n; ++j) {
    wide_frame_.signals[j] = input(3 + 3 * j);
    wide_frame_.clocks[j] = {clock_connected_[j], input(4 + 3 * j)};
    wide_frame_.resets[j] = {lane_reset_connected_[j], input(5 + 3 * j)};
  }
  kernel_.process_frame_binary64(std::span(lanes_).first(n), wide_frame_,
                                 static_cast<std::uint32_t>(n), wide_results_);
  if (out.size() < 2) invariant_failure("sample-hold bank: outputs missing");
  out[0] = wide_results_.any_sampled ? 1.0 : 0.0;
  out[1] = wide_results_.any_tracking ? 1.0 : 0.0;
  const std::size_t written = std::min((out.size() - 2) / 4, n);
  for (std::size_t j = 0; j < written; ++j) {
    out[2 + 4 * j] = wide_results_.raw[j];
    out[3 + 4 * j] = wide_results_.value[j];
    out[4 + 4 * j] = wide_results_.sampled[j] ? 1.0 : 0.0;
    out[5 + 4 * j] = wide_results_.tracking[j] ? 1.0 : 0.0;
  }
}

void SampleHoldBankAdapter::process_frame_wide(std::span<const double> in,
                                               std::span<const double> c,
                                               std::span<double> out) noexcept {
  wide_frame(in, c, out);
}

void SampleHoldBankAdapter::process_frame_wide(std::span<const double> in, std::span<const float> c,
                                               std::span<double> out) noexcept {
  wide_frame(in, c, out);
}

// Clears the edge trackers and the initialised flag. Other kernel fields are left as they are.
void SampleHoldBankAdapter::reset() noexcept {
  kernel_.clock_edges = {};
  kernel_.reset_edges = {};
  kernel_.common_reset = {};
  kernel_.initialised = false;
}

// Control 0 decides whether a note restarts the bank; with no controls at all it does restart.
void SampleHoldBankAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (!c.empty() && !control_flag(c[0])) return;
  reset();
}

// The assignment would also overwrite the lane count and the connection flags, so a checkpoint
// with a different layout is refused first.
void SampleHoldBankAdapter::copy_from_checkpoint(const SampleHoldBankAdapter& other) noexcept {
  if (other.lane_count_ != lane_count_ || other.reset_connected_ != reset_connected_ ||
      other.clock_connected_ != clock_connected_ ||
      other.lane_reset_connected_ != lane_reset_connected_) {
    invariant_failure("checkpoint sample-hold bank layout");
  }
  *this = other;
}

// The kernel receives a freshly capped count instead of channel_count_, so its construction does
// not depend on the order in which the members are declared.
TriggerDelayAdapter::TriggerDelayAdapter(float sample_rate, std::uint8_t channel_count,
                                         InputBindings bindings) noexcept
    : channel_count_(cap_count(channel_count, kTriggerDelayChannels)),
      kernel_(sample_rate, cap_count(channel_count, kTriggerDelayChannels)) {
  rebind(bindings);
}

void TriggerDelayAdapter::rebind(InputBindings bindings) noexcept {
  reset_connected_ = bound(bindings, 0);
  for (std::size_t k = 0; k < channel_count_; ++k) {
    // Channel 0 counts as connected even without a source; the others need one at port 2 + 3k.
    trigger_connected_[k] = k == 0 || bound(bindings, 2 + 3 * k);
  }
}

void TriggerDelayAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                        std::span<float> out) noexcept {
  if (c.size() < 2) invariant_failure(kControlStorageMismatch);
  // Controls 0 and 1 are shared and each channel takes six more, so 14 controls serve (14 - 2) / 6
  // = 2 channels. The size check above keeps the unsigned subtraction from wrapping.
  const std::size_t n = std::min<std::size_t>((c.size() - 2) / 6, channel_count_);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t b = 2 + 6 * k;
    TriggerDelayChannelParams& ch = channels_[k];
    ch.delay_ms = c[b];
    ch.pulse_width_ms = c[b + 1];
    ch.trigger_threshold = c[b + 2];
    ch.hysteresis_width = c[b + 3];
    ch.busy_retrigger = static_cast<float>(map_default_one(saturating_byte(c[b + 4])));
    ch.pulse_level = c[b + 5];
  }
  frame_.reset = {reset_connected_, at(in, 0)};
  frame_.enable = at(in, 1) >= 0.5f;
  // Runs over all channels, not just the n with controls, so that the rest get an absent trigger
  // and zero offsets instead of values left from an earlier frame.
  for (std::size_t k = 0; k < channel_count_; ++k) {
    const bool present = k < n && trigger_connected_[k];
    frame_.triggers[k] = {present, present ? at(in, 2 + 3 * k) : 0.0f};
    frame_.delay_offset_ms[k] = k < n ? at(in, 3 + 3 * k) : 0.0f;
    frame_.width_offset_ms[k] = k < n ? at(in, 4 + 3 * k) : 0.0f;
  }
  const auto coupling = static_cast<TriggerCoupling>(map_default_one(saturating_byte(c[0])));
  kernel_.process_frame(std::span(channels_).first(n), frame_, coupling, results_);
  if (out.size() < 2) invariant_failure("trigger delay: outputs missing");
  out[0] = flag(results_.any_busy);
  out[1] = flag(results_.any_event);
  // Three outputs per channel follow the two shared ones; eight outputs hold two channels.
  const std::size_t written = std::min((out.size() - 2) / 3, n);
  for (std::size_t k = 0; k < written; ++k) {
    out[2 + 3 * k] = results_.gate[k];
    out[3 + 3 * k] = flag(results_.event[k]);
    out[4 + 3 * k] = flag(results_.busy[k]);
  }
}

// Control 1 decides whether a note restarts the delays, and a list too short to hold it means yes.
// Restarting puts every channel and the reset tracker back to their default state.
void TriggerDelayAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() > 1 && !control_flag(c[1])) return;
  kernel_.channels = {};
  kernel_.reset = {};
}

void TriggerDelayAdapter::copy_from_checkpoint(const TriggerDelayAdapter& other) noexcept {
  if (other.channel_count_ != channel_count_ || other.reset_connected_ != reset_connected_ ||
      other.trigger_connected_ != trigger_connected_) {
    invariant_failure("checkpoint trigger delay layout");
  }
  *this = other;
}

}  // namespace synth

/*
 * Adapts flat spans of controls and input samples to three stepping engines: a pitch clock, a
 * multi-row control sequencer and a one-of-many switch. On each frame the sequencer and switch
 * turn the live controls into bounded parameters, pair samples with the connection flags cached by
 * rebind, step their kernel and write the ports. Configuration has to come before placement at the
 * reset step, because placement reads the bounded parameters. The switch runs one kernel state
 * from either a binary32 or a binary64 signal path.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "adapter_inputs.h"
#include "synth/sequencing_node_adapters.h"

namespace synth {
namespace {

using adapter_inputs::at;
using adapter_inputs::bound;
using adapter_inputs::flag;

// Drops a write past the end, so an output span shorter than the port list receives just the ports
// it has room for.
void put(std::span<float> out, std::size_t i, float v) noexcept {
  if (i < out.size()) out[i] = v;
}

// Both callers pass a byte that has already been through map_default_zero, so that mapping has to
// leave its own results unchanged.
StepDirection direction_of(std::uint8_t b) noexcept {
  return static_cast<StepDirection>(map_default_zero(b));
}

}  // namespace

// Controls are rate, step count and gate fraction, then one pitch per step. Without a clock cable
// an internal phase drives the steps; with one, rising edges do.
StepClock::Output StepClock::process_frame(std::span<const float> in, std::span<const float> c,
                                           bool clock_connected, double sample_rate) noexcept {
  // Checked first because the unsigned subtraction below would wrap to a huge offset count for a
  // shorter span.
  if (c.size() < 3) invariant_failure(kControlStorageMismatch);
  const std::size_t offsets = c.size() - 3;
  // The count stays at least 1 so the modulo below is defined. A request for 8 steps with only 5
  // controls leaves 2 pitches, hence 2 steps.
  std::uint32_t count = std::max<std::uint32_t>(saturating_byte(c[1]), 1);
  count = std::min<std::uint32_t>(count, kSequencerSteps);
  if (offsets > 0) count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(offsets));
  // The count is live, so a shortened pattern folds the position back: index 6 with 4 steps
  // becomes 2.
  index %= count;
  const auto pitch = [&] { return index < offsets ? c[3 + index] : 0.0f; };

  Output out;
  // The negated test also treats NaN as disabled. This return leaves phase and previous_clock as
  // they were, so the internal clock resumes mid-step.
  if (!(at(in, 1) >= 0.5f)) {
    out.pitch = pitch();
    return out;
  }
  if (!clock_connected) {
    const double rate = sanitize_control(c[0], 4.0f, 0.0f, 40.0f);
    const double fraction = sanitize_control(c[2], 0.5f, 0.01f, 0.99f);
    // Phase grows by rate per frame and wraps at sample_rate. At 4 Hz, 48000 and a fraction of
    // 0.5, the gate is high while phase is under 24000: 6000 of 12000 frames. A zero rate would
    // freeze phase, so the gate is forced low.
    out.gate = phase < fraction * sample_rate && rate > 0.0 ? 1.0f : 0.0f;
    out.pitch = pitch();
    phase = compensated_add(phase, rate, compensation);
    if (phase >= sample_rate) {
      // Subtracting the period instead of zeroing phase carries the overshoot into the next step
      // and keeps the average rate exact.
      phase = compensated_add(phase, -sample_rate, compensation);
      index = (index + 1) % count;
    }
    return out;
  }
  const float v = at(in, 0);
  const bool high = GateEdge::high(v);
  if (high) out.gate = 1.0f;
  // The first edge only sets started, so the pattern begins on its current step instead of
  // skipping it.
  if (high && !previous_clock) {
    if (started) {
      index = (index + 1) % count;
    } else {
      started = true;
    }
  }
  previous_clock = high;
  // Read after the advance, so a new step's pitch appears on the same frame as its gate.
  out.pitch = pitch();
  return out;
}

StepSequencerAdapter::StepSequencerAdapter(float rate, InputBindings bindings) noexcept
    : sample_rate(sanitize_node_rate(rate)) {
  rebind(bindings);
}

// Only the clock's connection changes behaviour; enable is judged by its sample value alone.
void StepSequencerAdapter::rebind(InputBindings bindings) noexcept {
  clock_connected = bound(bindings, 0);
}

void StepSequencerAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                         std::span<float> out) noexcept {
  const StepClock::Output o = clock.process_frame(in, c, clock_connected, sample_rate);
  put(out, 0, o.pitch);
  put(out, 1, o.gate);
}

// Copies values unbounded; configure limits them. Slot 6 is skipped because restart_on_note reads
// it directly.
ControlSequenceControls ControlSequenceControls::read(std::span<const float> c) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  ControlSequenceControls r;
  r.internal_rate = c[0];
  r.active_steps = saturating_byte(c[1]);
  r.reset_step = saturating_byte(c[2]);
  r.direction = map_default_zero(saturating_byte(c[3]));
  r.threshold = c[4];
  r.hysteresis = c[5];
  r.loop = control_flag(c[7]);
  return r;
}

// The kernel is built from sample_rate_, so that member must stay declared before kernel_. The
// body relies on step_count_ being capped already.
ControlSequenceAdapter::ControlSequenceAdapter(float sample_rate, std::uint8_t step_count,
                                               std::span<const float> controls,
                                               InputBindings bindings) noexcept
    : step_count_(cap_count(step_count, kSequencerSteps)),
      sample_rate_(sanitize_node_rate(sample_rate)),
      kernel_(sample_rate_) {
  rebind(bindings);
  configure(controls);
  place_at_reset();
}

// Inputs 2 and 4, enable and rate offset, get no flag because process_frame uses their values
// directly.
void ControlSequenceAdapter::rebind(InputBindings bindings) noexcept {
  clock_connected_ = bound(bindings, 0);
  reset_connected_ = bound(bindings, 1);
  address_connected_ = bound(bindings, 3);
  start_connected_ = bound(bindings, 5);
  stop_connected_ = bound(bindings, 6);
  for (std::size_t i = 0; i < step_count_; ++i) trigger_connected_[i] = bound(bindings, 7 + i);
}

void ControlSequenceAdapter::configure(std::span<const float> c) noexcept {
  const ControlSequenceControls g = ControlSequenceControls::read(c);
  params_.trigger_threshold = sanitize_control(g.threshold, 0.5f, -16.0f, 16.0f);
  params_.hysteresis_width = sanitize_control(g.hysteresis, 0.0f, 0.0f, 32.0f);
  // The live count can shrink the pattern but not exceed the size given at construction. The reset
  // step is capped against this result, so it must follow.
  params_.active_steps = std::min(cap_count(g.active_steps, kSequencerSteps), step_count_);
  params_.internal_rate = sanitize_control(g.internal_rate, 4.0f, 0.0f, 1000.0f);
  params_.reset_step = cap_index(g.reset_step, static_cast<std::uint8_t>(params_.active_steps));
  params_.direction = direction_of(g.direction);
  params_.loop = g.loop;
}

// Replaces the whole kernel, discarding its running state, then seeds it from params_.
void ControlSequenceAdapter::place_at_reset() noexcept {
  kernel_ = ControlSequencer(sample_rate_);
  kernel_.index =
      step_count_ == 1 ? 0 : std::min<std::uint32_t>(params_.reset_step, step_count_ - 1);
  kernel_.ascending = true;
  kernel_.direction = params_.direction;
  kernel_.internal_rate = params_.internal_rate;
  kernel_.loop = params_.loop;
}

// Controls are a 14-value header, with row gains at 8 to 10 and row offsets at 11 to 13, then six
// values per step.
void ControlSequenceAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                           std::span<float> out) noexcept {
  if (c.size() < 14) invariant_failure(kControlStorageMismatch);
  configure(c);
  // An incomplete trailing step is dropped: 34 controls give (34 - 14) / 6 = 3 steps.
  const std::size_t m = std::min<std::size_t>((c.size() - 14) / 6, step_count_);
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t b = 14 + 6 * i;
    SequencerStep& s = steps_[i];
    s.rows = {c[b], c[b + 1], c[b + 2]};
    s.duration_multiplier = c[b + 3];
    s.gate_fraction = c[b + 4];
    s.mode = static_cast<StepMode>(map_default_zero(saturating_byte(c[b + 5])));
  }
  frame_.clock = {clock_connected_, at(in, 0)};
  frame_.reset = {reset_connected_, at(in, 1)};
  frame_.enable = at(in, 2) >= 0.5f;
  frame_.address = {address_connected_, at(in, 3)};
  frame_.rate_offset = at(in, 4);
  frame_.start = {start_connected_, at(in, 5)};
  frame_.stop = {stop_connected_, at(in, 6)};
  for (std::size_t i = 0; i < kSequencerSteps; ++i) {
    frame_.step_select[i] = {trigger_connected_[i], at(in, 7 + i)};
  }
  const SequencerOutputs r = kernel_.process_frame(params_, std::span(steps_).first(m), frame_);
  // Row 1 uses gain c[9] and offset c[12]; a step value of 0.5 with gain 2 and offset 1 gives 2.
  for (std::size_t k = 0; k < 3; ++k) put(out, k, r.rows[k] * c[8 + k] + c[11 + k]);
  put(out, 3, static_cast<float>(r.index));
  put(out, 4, flag(r.gate));
  put(out, 5, flag(r.entered));
  put(out, 6, flag(r.wrapped));
  put(out, 7, flag(r.state != SequencerState::Running));
  put(out, 8, static_cast<float>(r.progress));
  put(out, 9, flag(r.ended));
  // Only the active stage is written, so the caller must hand in a cleared span for the other
  // stages to read 0.
  if (frame_.enable && r.index < step_count_) put(out, 10 + r.index, 1.0f);
}

// With slot 6 off, the sequence runs on across notes.
void ControlSequenceAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() > 6 && !control_flag(c[6])) return;
  configure(c);
  place_at_reset();
}

// The assignment takes everything, connection flags and sample rate included; only the step count
// has to match.
void ControlSequenceAdapter::copy_from_checkpoint(const ControlSequenceAdapter& other) noexcept {
  if (other.step_count_ != step_count_) invariant_failure("checkpoint control sequencer layout");
  *this = other;
}

namespace {

// Narrows both control widths to float, so binary32 and binary64 callers go through the same
// selection rules.
template <typename T>
PhysicalControls physical(std::span<const T> c) noexcept {
  if (c.size() < 5) invariant_failure(kControlStorageMismatch);
  PhysicalControls p;
  p.active_stages = saturating_byte(static_cast<float>(c[0]));
  p.reset_stage = saturating_byte(static_cast<float>(c[1]));
  p.direction = map_default_zero(saturating_byte(static_cast<float>(c[2])));
  p.threshold = static_cast<float>(c[3]);
  p.hysteresis = static_cast<float>(c[4]);
  return p;
}

}  // namespace

PhysicalControls PhysicalControls::from_binary32(std::span<const float> c) noexcept {
  return physical(c);
}

PhysicalControls PhysicalControls::from_wide(std::span<const double> c) noexcept {
  return physical(c);
}

SwitchAdapter::SwitchAdapter(std::uint8_t stage_count, std::span<const float> controls,
                             InputBindings bindings) noexcept
    : configured_count_(cap_count(stage_count, 16)) {
  rebind(bindings);
  configure(PhysicalControls::from_binary32(controls));
  select_reset_stage();
}

void SwitchAdapter::rebind(InputBindings bindings) noexcept {
  clock_connected_ = bound(bindings, 0);
  reset_connected_ = bound(bindings, 1);
  address_connected_ = bound(bindings, 3);
}

void SwitchAdapter::configure(const PhysicalControls& c) noexcept {
  threshold_ = sanitize_control(c.threshold, 0.5f, -16.0f, 16.0f);
  hysteresis_ = sanitize_control(c.hysteresis, 0.0f, 0.0f, 32.0f);
  // The live stage count is held within the constructed one, and the reset stage is then capped
  // against it.
  stage_count_ = std::min(cap_count(c.active_stages, 16), configured_count_);
  reset_stage_ = cap_index(c.reset_stage, stage_count_);
  direction_ = direction_of(c.direction);
}

// Unlike place_at_reset, this keeps the kernel object and clears only its position, travel
// direction and edge detectors.
void SwitchAdapter::select_reset_stage() noexcept {
  kernel_.index = stage_count_ == 1 ? 0 : reset_stage_;
  kernel_.ascending = true;
  kernel_.clock_edge = {};
  kernel_.reset_edge = {};
}

// Slots 0 to 4 steer selection, 5 is the note restart flag, 6 and 7 are output gain and offset,
// and channel gains start at 8.
void SwitchAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                  std::span<float> out) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  configure(PhysicalControls::from_binary32(c));
  SwitchInputs<float> frame;
  frame.clock = {clock_connected_, at(in, 0)};
  frame.reset = {reset_connected_, at(in, 1)};
  frame.enable = at(in, 2) >= 0.5f;
  frame.address = {address_connected_, at(in, 3)};
  const SwitchParams params{stage_count_, reset_stage_, direction_, threshold_, hysteresis_};
  const SwitchStep s = kernel_.step(params, frame);
  put(out, 1, static_cast<float>(s.index));
  put(out, 2, flag(s.changed));
  put(out, 3, flag(s.wrapped));
  // A disabled switch still reports index, changed and wrapped; the value and stage ports are left
  // as the caller supplied them.
  if (!s.enable) return;
  // A channel without a gain control passes at unity. Stage 2 reads gain c[10] and input 6.
  const float gain = 8 + s.index < c.size() ? c[8 + s.index] : 1.0f;
  put(out, 0, at(in, 4 + s.index) * gain * c[6] + c[7]);
  put(out, 4 + s.index, 1.0f);
}

void SwitchAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() > 5 && !control_flag(c[5])) return;
  configure(PhysicalControls::from_binary32(c));
  select_reset_stage();
}

// Connection flags must match too, unlike in the sequencer's check.
void SwitchAdapter::copy_from_checkpoint(const SwitchAdapter& other) noexcept {
  if (other.configured_count_ != configured_count_ || other.clock_connected_ != clock_connected_ ||
      other.reset_connected_ != reset_connected_ ||
      other.address_connected_ != address_connected_) {
    invariant_failure("checkpoint sequential switch layout");
  }
  *this = other;
}

// Mirrors process_frame with a binary64 signal path. Both step the same kernel_, so they share
// position and edge history.
template <typename P>
void SwitchAdapter::wide_frame(std::span<const double> in, std::span<const P> c,
                               std::span<double> out) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  if (in.size() < 4) invariant_failure("sequential switch: inputs missing");
  // The branch must be resolved at compile time, since a span of double does not convert to a span
  // of float.
  if constexpr (std::is_same_v<P, float>) {
    configure(PhysicalControls::from_binary32(c));
  } else {
    configure(PhysicalControls::from_wide(c));
  }
  const auto input = [&](std::size_t i) { return i < in.size() ? in[i] : 0.0; };
  const auto set = [&](std::size_t i, double v) {
    if (i < out.size()) out[i] = v;
  };
  SwitchInputs<double> frame;
  frame.clock = {clock_connected_, in[0]};
  frame.reset = {reset_connected_, in[1]};
  frame.enable = in[2] >= 0.5;
  frame.address = {address_connected_, in[3]};
  const SwitchParams params{stage_count_, reset_stage_, direction_, threshold_, hysteresis_};
  const SwitchStep s = kernel_.step_binary64(params, frame);
  set(1, static_cast<double>(s.index));
  set(2, s.changed ? 1.0 : 0.0);
  set(3, s.wrapped ? 1.0 : 0.0);
  if (!s.enable) return;
  const double gain = 8 + s.index < c.size() ? static_cast<double>(c[8 + s.index]) : 1.0;
  set(0, input(4 + s.index) * gain * static_cast<double>(c[6]) + static_cast<double>(c[7]));
  set(4 + s.index, 1.0);
}

void SwitchAdapter::process_frame_wide(std::span<const double> in, std::span<const double> c,
                                       std::span<double> out) noexcept {
  wide_frame(in, c, out);
}

void SwitchAdapter::process_frame_wide(std::span<const double> in, std::span<const float> c,
                                       std::span<double> out) noexcept {
  wide_frame(in, c, out);
}

// Unconditional, whereas restart_on_note first consults slot 5.
void SwitchAdapter::reset(std::span<const float> c) noexcept {
  configure(PhysicalControls::from_binary32(c));
  select_reset_stage();
}

void SwitchAdapter::reset(std::span<const double> c) noexcept {
  configure(PhysicalControls::from_wide(c));
  select_reset_stage();
}

void SwitchAdapter::restart_on_note(std::span<const double> c) noexcept {
  // Written as a negation so that a NaN flag leaves the stage alone.
  if (c.size() > 5 && !(c[5] >= 0.5)) return;
  reset(c);
}

}  // namespace synth

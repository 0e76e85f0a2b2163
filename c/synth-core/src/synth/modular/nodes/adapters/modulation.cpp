/*
 * Runs the per-voice modulation sources: an LFO, a gated contour and a multi-segment function.
 * Each reads its settings from a flat control list, advances its own state by one frame and scales
 * the result by its output controls. Restarting on a note depends on a control for the LFO and on
 * the cabling for the other two. The function adapter is written once as a template and
 * instantiated for float and double.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/event_node_adapters.h"
#include "synth/modulation_node_adapters.h"
#include "synth/node_conventions.h"

namespace synth {
namespace {

// The largest double below 1, used to keep a phase inside the half-open range from 0 to 1.
constexpr double kLastPhase = 0.9999999999999999;

// Copies nine values without checking, so callers must first make sure that the controls hold that
// many.
ContourSettings settings_of(std::span<const float> c) noexcept {
  ContourSettings s;
  std::copy_n(c.begin(), 9, s.begin());
  return s;
}

}  // namespace

LfoNode::LfoNode(LfoShape shape, LfoPhaseLaw law, std::span<const float> controls,
                 float sample_rate) noexcept
    : law_(law),
      shape_(shape),
      sample_rate_(std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 8000.0f) {
  // Uses the cleaned rate, which is finite and at least 8000, and not the constructor's raw
  // argument.
  accurate_ = CompensatedPhase::at_sample_rate(sample_rate_);
  set_rate(controls.empty() ? 1.0f : controls[0]);
}

void LfoNode::set_rate(float control) noexcept {
  rate_ = sanitize_control(control, 1.0f, 0.0f, 40.0f);
  increment_ = rate_ / sample_rate_;
}

// Returns the waveform at the current phase and then steps, so the first frame shows phase 0. The
// triangle is -1 at phase 0, 0 at 0.25 and 1 at 0.5, while the sine starts at 0. The compact law
// keeps a binary32 phase; the other uses the compensated accumulator.
float LfoNode::advance() noexcept {
  if (law_ == LfoPhaseLaw::Compact) {
    const float p = phase_;
    const float value = shape_ == LfoShape::Triangle
                            ? 1.0f - 4.0f * std::fabs(p - 0.5f)
                            : std::sin(2.0f * std::numbers::pi_v<float> * p);
    phase_ = p + increment_;
    // One subtraction is enough: with a rate of at most 40 and a sample rate of at least 8000, a
    // step is no more than 0.005.
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    return value;
  }
  const PhaseAdvance a = accurate_.advance(rate_, 1.0);
  const double p = std::clamp(a.start_fraction, 0.0, kLastPhase);
  const double value = shape_ == LfoShape::Triangle ? 1.0 - 4.0 * std::fabs(p - 0.5)
                                                    : std::sin(2.0 * std::numbers::pi * p);
  return static_cast<float>(value);
}

float LfoNode::process_frame(std::span<const float> c) noexcept {
  if (c.size() < 3) invariant_failure(kControlStorageMismatch);
  // Set before advancing, so that a changed rate already counts in this frame's step.
  set_rate(c[0]);
  return advance() * c[1] + c[2];
}

void LfoNode::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() <= 3 || !control_flag(c[3])) return;  // the default is not to restart
  // Both phase forms are cleared, whichever law is in use.
  phase_ = 0.0f;
  accurate_.phase_hi = 0.0;
  accurate_.phase_lo = 0.0;
}

// The phase law must match. The shape, the rate and both phase forms come over with the
// assignment.
void LfoNode::copy_from_checkpoint(const LfoNode& other) noexcept {
  if (other.law_ != law_) {
    invariant_failure("internal error: entered unreachable code: checkpoint LFO phase law");
  }
  *this = other;
}

ContourAdapter::ContourAdapter(float sample_rate, std::span<const float> controls,
                               bool connected) noexcept
    : gate_connected(connected) {
  stages.sample_rate = sanitize_node_rate(sample_rate);
  if (controls.size() < 9) invariant_failure(kControlStorageMismatch);
  stages.set_settings(settings_of(controls));
}

// Turns gate edges into stage changes and returns the scaled level. A rising gate enters the delay
// stage; a falling one enters release unless the contour is idle or already releasing. Edges are
// handled before the tick, so they take effect in the same frame.
float ContourAdapter::process_frame(float gate, std::span<const float> c,
                                    bool controls_changed) noexcept {
  if (c.size() < 11) invariant_failure(kControlStorageMismatch);
  // The caller must report changed controls; otherwise the stages go on with their earlier
  // settings.
  if (controls_changed) stages.set_settings(settings_of(c));
  const bool high = GateEdge::high(gate);
  if (high && !previous_gate) {
    // With this control off, a new gate starts from the level the contour has reached, not from
    // zero.
    if (control_flag(c[9])) stages.level = 0.0;
    stages.enter_delay();
  } else if (!high && previous_gate && stages.stage != ContourStage::Idle &&
             stages.stage != ContourStage::Release) {
    stages.enter_release();
  }
  previous_gate = high;
  stages.tick();
  return static_cast<float>(stages.level *
                            static_cast<double>(sanitize_control(c[10], 1.0f, 0.0f, 4.0f)));
}

void ContourAdapter::restart_on_note(std::span<const float> c) noexcept {
  // With a gate cable, the gate's own edges start the contour and a note must not.
  if (gate_connected) return;
  if (c.size() < 11) invariant_failure(kControlStorageMismatch);
  stages.set_settings(settings_of(c));
  if (control_flag(c[9])) stages.level = 0.0;
  stages.enter_delay();
  // The note counts as a gate that is already up: a high gate in the next frame does not start the
  // contour again, and a low one releases it.
  previous_gate = true;
}

namespace {

// Decodes the eight leading controls for either precision. The offset is added to the time scale,
// and the mode and segment numbers are saturated to a byte after narrowing to binary32.
template <typename T>
MsegControlsOf<T> read_function_controls(std::span<const T> c, T offset) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  const auto byte = [&](std::size_t i) { return saturating_byte(static_cast<float>(c[i])); };
  MsegControlsOf<T> m;
  m.initial_value = c[0];
  m.time_scale = c[1] + offset;
  m.loop_mode = map_default_zero(byte(2));
  m.loop_first = byte(3);
  m.loop_last = byte(4);
  const std::uint8_t hold = byte(5);
  m.hold_enabled = hold != 0;
  // The hold control is one-based so that 0 can mean no hold: a value of 3 holds in segment 2.
  m.hold_segment = hold == 0 ? 0 : static_cast<std::uint8_t>(hold - 1);
  m.release_segment = byte(6);
  m.restart_from_initial = c[7] >= T(0.5);
  return m;
}

// The engine's segments from the controls; segments without controls keep their
// defaults.
template <typename T, typename Engine>
Engine engine_of(float rate, std::size_t count, bool gated, std::span<const T> c) noexcept {
  std::array<MsegSegmentOf<T>, kMaxMsegSegments> s{};
  // Ten controls come before the segments and each segment takes three, so 16 controls describe
  // two. The size test also keeps the unsigned subtraction from wrapping.
  const std::size_t n = c.size() >= 10 ? std::min((c.size() - 10) / 3, count) : 0;
  for (std::size_t i = 0; i < n; ++i) s[i] = {c[10 + 3 * i], c[11 + 3 * i], c[12 + 3 * i]};
  return Engine(rate, gated, std::span(s).first(count), read_function_controls(c, T(0)));
}

}  // namespace

MsegControls FunctionControls::read(std::span<const float> c, float offset) noexcept {
  return read_function_controls(c, offset);
}

MsegControls64 FunctionControls::read(std::span<const double> c, double offset) noexcept {
  return read_function_controls(c, offset);
}

template <typename T>
FunctionAdapterOf<T>::FunctionAdapterOf(float sample_rate, std::uint8_t segment_count, bool gated,
                                        std::span<const T> controls,
                                        InputBindings bindings) noexcept
    : engine_(engine_of<T, Engine>(sample_rate, cap_count(segment_count, kMaxMsegSegments), gated,
                                   controls)) {
  rebind(bindings);
}

template <typename T>
void FunctionAdapterOf<T>::rebind(InputBindings bindings) noexcept {
  gate_connected_ = !bindings.empty() && bindings[0];
  trigger_connected_ = bindings.size() > 1 && bindings[1];
}

// Passes all controls on to the running engine. Segments without a full set of three controls keep
// what they were last given.
template <typename T>
void FunctionAdapterOf<T>::configure(std::span<const T> c, T offset) noexcept {
  engine_.set_controls(read_function_controls(c, offset));
  const std::size_t n = c.size() >= 10 ? std::min((c.size() - 10) / 3, engine_.segment_count()) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    engine_.set_segment(i, {c[10 + 3 * i], c[11 + 3 * i], c[12 + 3 * i]});
  }
}

template <typename T>
void FunctionAdapterOf<T>::process_frame(std::span<const T> in, std::span<const T> c,
                                         std::span<T> out) noexcept {
  if (c.size() < 10) invariant_failure(kControlStorageMismatch);
  const auto input = [&](std::size_t i) { return i < in.size() ? in[i] : T(0); };
  // Input 4 shifts the time scale. The engine is set up again in every frame before it ticks, so
  // moving controls and this input act at once.
  configure(c, input(4));
  MsegFlags flags;
  if (input(0) >= T(0.5)) flags.bits |= MsegFlags::kGate;
  if (input(1) >= T(0.5)) flags.bits |= MsegFlags::kTrigger;
  if (input(2) >= T(0.5)) flags.bits |= MsegFlags::kReset;
  if (input(3) >= T(0.5)) flags.bits |= MsegFlags::kHold;
  const MsegFrame f = engine_.tick(flags);
  const T values[] = {
      static_cast<T>(static_cast<double>(c[8]) * f.value + static_cast<double>(c[9])),
      static_cast<T>(f.value),
      static_cast<T>(f.phase),
      f.in_segment && !f.complete ? static_cast<T>(f.segment + 1) : T(0),
      f.active ? T(1) : T(0),
      f.segment_end ? T(1) : T(0),
      f.cycle ? T(1) : T(0),
      f.complete ? T(1) : T(0),
      f.blocked_loop ? T(1) : T(0),
  };
  for (std::size_t i = 0; i < 9 && i < out.size(); ++i) out[i] = values[i];
}

template <typename T>
void FunctionAdapterOf<T>::restart_on_note(std::span<const T> c) noexcept {
  // A cable on the gate or the trigger takes over the starting, so a note restarts the function
  // only when neither is connected.
  if (gate_connected_ || trigger_connected_) return;
  // No inputs are at hand here, so the time offset is 0 until the next frame reads it again.
  configure(c, T(0));
  engine_.restart();
}

// Unlike restart_on_note, this acts whatever is connected. The controls go in first, so the engine
// resets with the current settings.
template <typename T>
void FunctionAdapterOf<T>::reset(std::span<const T> c) noexcept {
  configure(c, T(0));
  engine_.reset();
}

template <typename T>
void FunctionAdapterOf<T>::copy_from_checkpoint(const FunctionAdapterOf& other) noexcept {
  engine_.copy_from_checkpoint(other.engine_);
  gate_connected_ = other.gate_connected_;
  trigger_connected_ = other.trigger_connected_;
}

// The member bodies are defined in this source file, so code elsewhere links against these two
// instantiations.
template class FunctionAdapterOf<float>;
template class FunctionAdapterOf<double>;

}  // namespace synth

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "synth/modular/nodes/state/native_frames.h"
#include "synth/modular/nodes/utility/output_frame.h"
#include "synth/node_state.h"
#include "synth/numeric.h"
#include "synth/slew_node.h"

namespace synth {
namespace {

void need(bool ok) noexcept {
  if (!ok) invariant_failure("node frame: fewer inputs, controls or outputs than the kind reads");
}

// The kernel's frequency and pulse width for laws 2 and 3 afresh, kept with the operands'
// bits. Out of line: the frames it serves stay small where they are inlined.
template <typename Control>
[[gnu::noinline]] void retune_wide_kernel(OscillatorState& o, std::span<const double> in,
                                          std::span<const Control> c,
                                          const std::uint64_t (&operands)[9]) noexcept {
  double f = 0.0;
  if constexpr (std::is_same_v<Control, double>) {
    f = o.tuning64.frequency(in, c);
  } else {
    f = o.tuning64.frequency_wide(in, c);
  }
  o.kernel.set_frequency(f);
  const double w = static_cast<double>(c[4]) + in[3];
  o.kernel.pulse_width =
      std::isfinite(w) ? std::clamp(w, 0.05000000074505806, 0.949999988079071) : 0.5;
  HeldKernelTuning& held = o.held_tuning;
  held.seen = true;
  for (std::size_t i = 0; i < 9; ++i) held.operands[i] = operands[i];
  held.rate = o.kernel.rate;
  held.blep_width = o.kernel.blep_width;
  held.leak = o.kernel.leak;
  held.pulse_width = o.kernel.pulse_width;
}

// The kernel's frequency and pulse width for laws 2 and 3 from binary64 inputs and binary64
// or binary32 controls. Held operands store the tuning they gave last (a held note's every
// frame); the tuning itself is a function of them alone.
template <typename Control>
[[gnu::always_inline]] inline void tune_wide_kernel(OscillatorState& o, std::span<const double> in,
                                                    std::span<const Control> c) noexcept {
  const auto bits = [](auto v) { return std::bit_cast<std::uint64_t>(static_cast<double>(v)); };
  const std::uint64_t operands[9] = {bits(in[0]), bits(in[1]), bits(in[2]),
                                     bits(in[3]), bits(c[0]),  bits(c[1]),
                                     bits(c[2]),  bits(c[4]),  bits(o.kernel.sample_rate)};
  const HeldKernelTuning& held = o.held_tuning;
  const std::array<std::uint64_t, 9>& h = held.operands;
  if (held.seen && operands[0] == h[0] && operands[1] == h[1] && operands[2] == h[2] &&
      operands[3] == h[3] && operands[4] == h[4] && operands[5] == h[5] && operands[6] == h[6] &&
      operands[7] == h[7] && operands[8] == h[8]) {
    o.kernel.rate = held.rate;
    o.kernel.blep_width = held.blep_width;
    o.kernel.leak = held.leak;
    o.kernel.pulse_width = held.pulse_width;
    return;
  }
  retune_wide_kernel(o, in, c, operands);
}

// tune_wide_kernel for the oscillators stepped across voices, its operands' bits compared two
// at a time (32-bit halves equal in all four pairs) without a branch for each. Only the lanes
// take it: inlined into the voice's frames as well, it pushed run_with_narrow_controls out of
// process_wide_frame (about +2 % on presets that never run in lockstep).
[[gnu::always_inline]] inline void tune_lane_kernel(OscillatorState& o, std::span<const double> in,
                                                    std::span<const double> c) noexcept {
  const auto pair = [](auto low, auto high) { return _mm_castpd_si128(_mm_set_pd(high, low)); };
  // The operands as pairs of 64-bit lanes; the held ones are laid out in the same pairs.
  const __m128i operands[5] = {pair(in[0], in[1]), pair(in[2], in[3]), pair(c[0], c[1]),
                               pair(c[2], c[4]), pair(o.kernel.sample_rate, 0.0)};
  const HeldKernelTuning& held = o.held_tuning;
  const std::uint64_t* const h = held.operands.data();
  const auto held_pair = [h](std::size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
  };
  const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(operands[0], held_pair(0)),
                                                   _mm_cmpeq_epi32(operands[1], held_pair(2))),
                                     _mm_and_si128(_mm_cmpeq_epi32(operands[2], held_pair(4)),
                                                   _mm_cmpeq_epi32(operands[3], held_pair(6))));
  if (held.seen && _mm_movemask_epi8(same) == 0xFFFF &&
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(operands[4])) == h[8]) {
    o.kernel.rate = held.rate;
    o.kernel.blep_width = held.blep_width;
    o.kernel.leak = held.leak;
    o.kernel.pulse_width = held.pulse_width;
    return;
  }
  std::uint64_t bits[9];
  for (std::size_t i = 0; i < 4; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bits + 2 * i), operands[i]);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(bits + 8), operands[4]);
  retune_wide_kernel(o, in, c, bits);
}

// The binary64-tuned laws in binary64 from binary64 lanes or binary32 controls.
template <typename Control>
void wide_oscillator_frame(OscillatorState& o, std::span<const double> in,
                           std::span<const Control> c, std::span<double> out) noexcept {
  need(c.size() >= 5 && in.size() >= 4 && !out.empty());
  tune_wide_kernel(o, in, c);
  double s = o.kernel.next_sample();
  // Below the top precision the sample is rounded through binary32.
  if (o.law == ClockLaw::AccuratePhaseWideTuning) s = static_cast<double>(static_cast<float>(s));
  out[0] = s * static_cast<double>(c[3]);
}

[[gnu::always_inline]] inline void discipline(std::span<float> outputs) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= outputs.size(); i += 4)
    _mm_storeu_ps(&outputs[i], disciplined(_mm_loadu_ps(&outputs[i])));
  for (; i < outputs.size(); ++i) _mm_store_ss(&outputs[i], disciplined(_mm_load_ss(&outputs[i])));
}

[[gnu::always_inline]] inline void discipline(std::span<double> outputs) noexcept {
  std::size_t i = 0;
  for (; i + 2 <= outputs.size(); i += 2)
    _mm_storeu_pd(&outputs[i], disciplined(_mm_loadu_pd(&outputs[i])));
  if (i < outputs.size()) _mm_store_sd(&outputs[i], disciplined(_mm_load_sd(&outputs[i])));
}

// Every output 0, in stores of two: std::fill becomes a call to memset, which costs more
// than the one or two outputs most nodes have.
[[gnu::always_inline]] inline void clear(std::span<double> outputs) noexcept {
  std::size_t i = 0;
  for (; i + 2 <= outputs.size(); i += 2) _mm_storeu_pd(&outputs[i], _mm_setzero_pd());
  if (i < outputs.size()) _mm_store_sd(&outputs[i], _mm_setzero_pd());
}

// Whether a binary64 frame runs the node in binary64 itself (the cases the native roads
// switch on) rather than through the binary32 road.
bool native_wide_frame(std::size_t variant, bool wide_oscillator, bool wide_controls) noexcept {
  if (variant == 0) return wide_oscillator;
  if (wide_controls)
    return variant == 6 || variant == 28 || variant == 29 || variant == 14 || variant == 15 ||
           variant == 9 || variant == 16 || variant == 21 || variant == 32 || variant == 36;
  return variant == 9 || variant == 16 || variant == 21 || variant == 28 || variant == 29 ||
         variant == 36;
}

// The kinds whose native binary64 frame is their binary32 one, read from the binary32
// controls (with binary64 ones, their mirror) whatever the lanes.
bool binary32_native(std::size_t variant) noexcept {
  return variant == 9 || variant == 16 || variant == 36;
}

// How many leading outputs a native frame writes on every call (or aborts before): those
// need no clearing first. 0 for the kinds not counted here, which are cleared whole.
std::uint32_t native_outputs_written(const NodeRuntime& runtime) noexcept {
  switch (runtime.index()) {
    case 0:
    case 6:
    case 9:
      return 1;
    case 16:
      return kFilterBankOutputs;
    case 36:
      return kMaxUnisonOscillators + 2;  // exactly its outputs, or it stops
    case 29:
      switch (std::get<29>(runtime).kind) {
        case UtilityKind::Performance:
          return 8;
        case UtilityKind::Output:
          return 2;
        default:
          return 1;
      }
    default:
      return 0;
  }
}

// What a native frame leaves for the binary64 discipline.
enum class NativeFrame : std::uint8_t { None, Written, Disciplined };

// The Output node's frame, its two outputs disciplined in the registers that hold them.
template <typename Control>
[[gnu::always_inline]] inline NativeFrame output_frame_disciplined(UtilityNode& u,
                                                                   std::span<const double> in,
                                                                   std::span<const Control> c,
                                                                   std::span<double> out) noexcept {
  if (out.size() != 2) {
    output_frame_binary64(u, in, c, out);
    return NativeFrame::Written;
  }
  store_disciplined_pair(output_pair_binary64(u, in, c), out.data());
  return NativeFrame::Disciplined;
}

// The kinds that run natively in binary64 from binary64 lanes; None for the others,
// which take the binary32 road. [audio thread]
NativeFrame run_with_wide_lanes(NodeRuntime& runtime, bool wide_oscillator,
                                std::span<const double> in, std::span<const double> lanes,
                                const PerformanceFrame<double>& performance,
                                std::span<double> out) noexcept {
  switch (runtime.index()) {
    case 0:
      if (!wide_oscillator) return NativeFrame::None;
      wide_oscillator_frame<double>(std::get<0>(runtime), in, lanes, out);
      return NativeFrame::Written;
    case 6:
      need(!out.empty());
      out[0] = std::get<6>(runtime).process_frame(in, lanes);
      return NativeFrame::Written;
    case 28:
      std::get<28>(runtime).process_frame(in, lanes, out);
      return NativeFrame::Written;
    case 29: {
      UtilityNode& u = std::get<29>(runtime);
      if (u.kind == UtilityKind::Output) return output_frame_disciplined(u, in, lanes, out);
      u.process_frame_binary64_params(in, lanes, performance.lanes, out);
      return NativeFrame::Written;
    }
    case 14:
      std::get<14>(runtime).process_frame(lanes, in, performance.lanes[1], out);
      return NativeFrame::Written;
    case 15:
      std::get<15>(runtime).process_frame(lanes, in, performance.lanes[1], out);
      return NativeFrame::Written;
    case 21:
      SlewNode::process_frame_binary64(std::get<21>(runtime), in, lanes, out);
      return NativeFrame::Written;
    case 32:
      std::get<32>(runtime).process_frame(in, lanes, out);
      return NativeFrame::Written;
    default:
      return NativeFrame::None;
  }
}

inline void narrow_into(std::span<const double> in, std::span<float> out) noexcept;
void widen_into(std::span<const float> in, std::span<double> out) noexcept;

// The unison node's frame between the narrowing and the widening. Out of line: the
// planned epoch takes it inlined itself, and its size here would keep the kinds' switch
// from being inlined into process_wide_frame, which every other node pays for.
[[gnu::noinline]] NativeFrame unison_frame(UnisonAdapter& unison, std::span<const double> in,
                                           std::span<const float> c, std::span<double> out,
                                           bool changed) noexcept {
  if (in.size() > kUnisonFrameInputs || out.size() > kUnisonFrameOutputs)
    invariant_failure(kControlStorageMismatch);
  if (in.size() == 6) {
    unison_frame_of_six(unison, in, c, out, changed);
    return NativeFrame::Disciplined;
  }
  std::array<float, kUnisonFrameInputs> narrow_in;
  std::array<float, kUnisonFrameOutputs> narrow_out;
  narrow_into(in, narrow_in);
  unison.process_frame(std::span(narrow_in).first(in.size()), c,
                       std::span(narrow_out).first(out.size()), changed);
  widen_disciplined_overlapping(std::span(narrow_out).first(out.size()), out);
  return NativeFrame::Disciplined;
}

// The same from binary32 controls; a frame whose outputs come disciplined already says so.
// [audio thread]
NativeFrame run_with_narrow_controls(NodeRuntime& runtime, bool wide_oscillator,
                                     std::span<const double> in, std::span<const float> c,
                                     const PerformanceFrame<double>& performance, bool changed,
                                     std::span<double> out) noexcept {
  switch (runtime.index()) {
    case 0:
      if (!wide_oscillator) return NativeFrame::None;
      wide_oscillator_frame<float>(std::get<0>(runtime), in, c, out);
      return NativeFrame::Written;
    // The binary32 frames between the narrowing and the widening: their outputs, disciplined
    // in binary32, widen to the values the binary64 discipline below leaves as they are
    // (the limit is a binary32 value), so the native frames skip both copies.
    case 9:
      need(!out.empty());
      out[0] = static_cast<double>(std::get<9>(runtime).process_frame(c));
      return NativeFrame::Written;
    case 36:
      return unison_frame(std::get<36>(runtime), in, c, out, changed);
    case 16:
      if (c.size() != kFilterBankControls) invariant_failure(kControlStorageMismatch);
      std::get<16>(runtime).process_frame_wide(c, in, static_cast<float>(performance.lanes[1]),
                                               out);
      return NativeFrame::Written;
    case 21:
      SlewNode::process_frame_wide(std::get<21>(runtime), in, c, out);
      return NativeFrame::Written;
    case 28:
      std::get<28>(runtime).process_frame_binary32_params(in, c, out);
      return NativeFrame::Written;
    case 29: {
      UtilityNode& u = std::get<29>(runtime);
      if (u.kind == UtilityKind::Output) return output_frame_disciplined(u, in, c, out);
      u.process_frame(in, c, performance.lanes, out);
      return NativeFrame::Written;
    }
    default:
      return NativeFrame::None;
  }
}

// Each value converted on its own, two at a time (the same rounding as the scalar cast,
// which the compiler leaves scalar in a loop of unknown length); the tail one by one.
// Inlined: a call costs as much as a short node's conversions.
[[gnu::always_inline]] inline void narrow_into(std::span<const double> in,
                                               std::span<float> out) noexcept {
  std::size_t i = 0;
  for (; i + 2 <= in.size(); i += 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&out[i]), _mm_cvtpd_ps(_mm_loadu_pd(&in[i])));
  }
  for (; i < in.size(); ++i) out[i] = static_cast<float>(in[i]);
}

void widen_into(std::span<const float> in, std::span<double> out) noexcept {
  std::size_t i = 0;
  for (; i + 2 <= in.size(); i += 2) {
    const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&in[i])));
    _mm_storeu_pd(&out[i], _mm_cvtps_pd(pair));
  }
  for (; i < in.size(); ++i) out[i] = static_cast<double>(in[i]);
}

// A binary64 frame through the binary32 one: the inputs narrowed into the scratch, the
// outputs widened back. [audio thread]
std::optional<RenderFaultCause> run_narrowed(NodeState& state, std::span<const double> in,
                                             bool changed, bool clock_connected,
                                             std::span<double> out,
                                             const WideFrameContext& frame) noexcept {
  if (in.size() > frame.input_scratch.size()) invariant_failure("compiled adapter input span");
  if (out.size() > frame.output_scratch.size()) invariant_failure("compiled adapter output span");
  const std::span<float> narrow_in = frame.input_scratch.first(in.size());
  const std::span<float> narrow_out = frame.output_scratch.first(out.size());
  narrow_into(in, narrow_in);
  const PerformanceFrame<float>& narrow_performance = frame.narrow_performance;
  const float rate = frame.rate;
  if (frame.checked) {
    const std::optional<RenderFaultCause> fault = state.process_checked_frame(
        narrow_in, changed, narrow_performance, clock_connected, rate, narrow_out, frame.tally);
    if (fault) {
      std::fill(out.begin(), out.end(), 0.0);
      return fault;
    }
    // A checked source writes only its first output: widened and disciplined in one pass.
    constexpr double kLimit = kOutputLimit;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double v = static_cast<double>(narrow_out[i]);
      out[i] = std::isfinite(v) ? std::clamp(v, -kLimit, kLimit) : 0.0;
    }
    return std::nullopt;
  }
  state.process_frame(narrow_in, changed, narrow_performance, clock_connected, rate, narrow_out);
  // The binary32 frame leaves every output disciplined (finite, within the limit), which
  // widening keeps: the binary64 discipline would change nothing.
  widen_into(narrow_out, out);
  return std::nullopt;
}

const MusicalClockTransport& transport_of(const MusicalClockTransport* t) noexcept {
  static const MusicalClockTransport stopped{};
  return t != nullptr ? *t : stopped;
}

// One binary32 frame's inputs as run_binary32 hands them to its kind groups.
struct Binary32Frame {
  std::span<const float> in;
  std::span<const float> c;
  std::span<float> out;
  const PerformanceFrame<float>& performance;
  float note;
  float rate;
  bool changed;
  bool clock_connected;
  bool overlaid;
};

// Oscillators, sources, envelopes, filters and noise. [audio thread]
void run_sound_binary32(NodeRuntime& runtime, const Binary32Frame& frame) noexcept {
  const auto& [in, c, out, performance, note, rate, changed, clock_connected, overlaid] = frame;
  switch (runtime.index()) {
    case 0:
      need(!out.empty());
      out[0] = std::get<0>(runtime).process_frame(in, c);
      break;
    case 1:
      std::get<1>(runtime).process_frame(in, c, out);
      break;
    case 2:
      std::get<2>(runtime).process_frame(in, c, out);
      break;
    case 3:
      std::get<3>(runtime).process(in, c, out);
      break;
    case 4:
      std::get<4>(runtime).process_frame(in, c, out);
      break;
    case 5:
      need(!out.empty());
      out[0] = std::get<5>(runtime).render_frame(in, c, rate);
      break;
    case 6:
      invariant_failure(
          "internal error: entered unreachable code: native FM requires the validated wide entry");
    case 7:
      need(!out.empty());
      out[0] = std::get<7>(runtime).process_frame(in, c, rate, changed);
      break;
    case 8:
      need(!out.empty());
      out[0] = std::get<8>(runtime).render_frame(in, c, rate);
      break;
    case 9:
      need(!out.empty());
      out[0] = std::get<9>(runtime).process_frame(c);
      break;
    case 10:
      need(!in.empty() && !out.empty());
      out[0] = std::get<10>(runtime).process_frame(in[0], c, overlaid);
      break;
    case 11:
      need(!out.empty());
      out[0] = std::get<11>(runtime).process_frame(c, in, note);
      break;
    case 12:
      if (c.size() != 8) invariant_failure(kControlStorageMismatch);
      std::get<12>(runtime).process_frame(c, in, note, out);
      break;
    case 13:
      LadderFilterNode::process_frame(std::get<13>(runtime), c, in, note, out);
      break;
    case 14:
    case 15:
      invariant_failure(
          "internal error: entered unreachable code: native wide filter cannot enter binary32 "
          "dispatcher");
    case 16:
      if (c.size() != kFilterBankControls) invariant_failure(kControlStorageMismatch);
      std::get<16>(runtime).process_frame(c, in, note, out);
      break;
    case 17:
      need(!out.empty() && !c.empty());
      out[0] = std::get<17>(runtime).process_frame(c[0]);
      break;
    case 18:
      std::get<18>(runtime).process_frame(in, c, out);
      break;
    default:
      invariant_failure("node frame: a runtime variant without a frame");
  }
}

// Sample-and-hold, sequencing, clocks, utilities, functions and the asset players. [audio thread]
void run_control_binary32(NodeRuntime& runtime, const Binary32Frame& frame) noexcept {
  const auto& [in, c, out, performance, note, rate, changed, clock_connected, overlaid] = frame;
  switch (runtime.index()) {
    case 19:
      need(in.size() >= 2);
      std::get<19>(runtime).process_frame(in, out);
      break;
    case 20:
      std::get<20>(runtime).process_frame(in, c, out);
      break;
    case 21:
      SlewNode::process_frame(std::get<21>(runtime), in, c, out);
      break;
    case 22: {
      need(out.size() >= 2);
      const StepClock::Output step =
          std::get<22>(runtime).clock.process_frame(in, c, clock_connected, rate);
      out[0] = step.pitch;
      out[1] = step.gate;
      break;
    }
    case 23:
      MusicalClockNode::process_frame(std::get<23>(runtime), transport_of(performance.transport), c,
                                      out);
      break;
    case 24:
      std::get<24>(runtime).process_frame(in, c, out);
      break;
    case 25:
      std::get<25>(runtime).process_frame(in, c, out);
      break;
    case 26:
      std::get<26>(runtime).process_frame(in, c, out);
      break;
    case 27:
      break;  // the render loop supplies the delayed value
    case 28:
      invariant_failure(
          "internal error: entered unreachable code: wide value state requires precise signal "
          "dispatch");
    case 29:
      std::get<29>(runtime).process_frame(in, c, performance.lanes, out);
      break;
    case 30:
      need(!in.empty() && !out.empty());
      out[0] = std::get<30>(runtime).process_frame(in[0], c, changed);
      break;
    case 31:
      std::get<31>(runtime).process_frame(in, c, out);
      break;
    case 32:
      invariant_failure(
          "internal error: entered unreachable code: native function cannot enter binary32 "
          "dispatcher");
    case 33:
      need(!out.empty());
      out[0] = std::get<33>(runtime).process_frame(in, c, rate, changed);
      break;
    case 34:
      std::get<34>(runtime).process_frame(in, c, out);
      break;
    case 35:
      std::get<35>(runtime).process_frame(in, c, out);
      break;
    case 36:
      std::get<36>(runtime).process_frame(in, c, out, changed);
      break;
    default:
      invariant_failure("node frame: a runtime variant without a frame");
  }
}

}  // namespace

void discipline_outputs(std::span<float> outputs) noexcept {
  discipline(outputs);
}
void discipline_outputs(std::span<double> outputs) noexcept {
  discipline(outputs);
}

void NodeState::run_binary32(std::span<const float> in, bool changed,
                             const PerformanceFrame<float>& performance, bool clock_connected,
                             float rate, std::span<float> out) noexcept {
  std::fill(out.begin(), out.end(), 0.0f);
  const std::span<const float> c = controls;
  const float note = performance.lanes[1];
  const Binary32Frame frame{
      in, c, out, performance, note, rate, changed, clock_connected, overlay != nullptr};
  if (runtime.index() < 19) {
    run_sound_binary32(runtime, frame);
  } else {
    run_control_binary32(runtime, frame);
  }
  discipline(out);
}

void NodeState::process_frame(std::span<const float> inputs, bool controls_changed,
                              const PerformanceFrame<float>& performance, bool clock_connected,
                              float render_rate, std::span<float> outputs) noexcept {
  run_binary32(inputs, controls_changed, performance, clock_connected, render_rate, outputs);
}

std::optional<RenderFaultCause> NodeState::process_checked_frame(
    std::span<const float> inputs, bool controls_changed,
    const PerformanceFrame<float>& performance, bool clock_connected, float render_rate,
    std::span<float> outputs, dsp::PhaseMixtureWorkTotals& tally) noexcept {
  if (auto* source = std::get_if<8>(&runtime)) {
    const std::expected<float, RenderFaultCause> r =
        source->render_checked_frame(inputs, controls, render_rate, tally);
    if (!r) return r.error();
    need(!outputs.empty());
    float v = *r;
    discipline(std::span<float>(&v, 1));
    outputs[0] = v;
    return std::nullopt;
  }
  run_binary32(inputs, controls_changed, performance, clock_connected, render_rate, outputs);
  return std::nullopt;
}

WideRoad NodeState::wide_road(std::uint64_t output_count) const noexcept {
  const std::size_t variant = runtime.index();
  const bool wide_oscillator = variant == 0 && tunes_in_binary64(std::get<0>(runtime).law);
  WideRoad road;
  road.variant = static_cast<std::uint8_t>(variant);
  road.wide_controls = wide_controls.has_value();
  if (!native_wide_frame(variant, wide_oscillator, static_cast<bool>(wide_controls))) {
    road.kind = WideRoad::Kind::Narrow;
    return road;
  }
  road.kind = wide_controls && !binary32_native(variant) ? WideRoad::Kind::WideControls
                                                         : WideRoad::Kind::NarrowControls;
  road.wide_oscillator = wide_oscillator;
  road.written = std::min<std::uint64_t>(native_outputs_written(runtime), output_count);
  return road;
}

std::optional<RenderFaultCause> NodeState::process_wide_frame(
    std::span<const double> in, bool changed, const PerformanceFrame<double>& performance,
    bool clock_connected, float rate, std::span<double> out, std::span<float> input_scratch,
    std::span<float> output_scratch, bool checked, dsp::PhaseMixtureWorkTotals& tally) noexcept {
  PerformanceFrame<float> narrow_performance{performance.transport, {}};
  for (std::size_t i = 0; i < narrow_performance.lanes.size(); ++i)
    narrow_performance.lanes[i] = static_cast<float>(performance.lanes[i]);
  const WideFrameContext frame{
      performance, narrow_performance, rate, input_scratch, output_scratch, checked, tally};
  return process_wide_frame(wide_road(out.size()), in, changed, clock_connected, out, frame);
}

std::optional<RenderFaultCause> NodeState::process_wide_frame(
    WideRoad road, std::span<const double> in, bool changed, bool clock_connected,
    std::span<double> out, const WideFrameContext& frame) noexcept {
  if (road.variant != runtime.index() || road.wide_controls != wide_controls.has_value())
    road = wide_road(out.size());
  if (road.kind == WideRoad::Kind::Narrow)
    return run_narrowed(*this, in, changed, clock_connected, out, frame);
  // A native frame may leave outputs past the ones it always writes unwritten, which then
  // read 0; the binary32 road writes every output from its narrow copy, so only a fault
  // leaves zeros there.
  if (road.written < out.size()) std::fill(out.begin() + road.written, out.end(), 0.0);
  const NativeFrame native =
      road.kind == WideRoad::Kind::WideControls
          ? run_with_wide_lanes(runtime, road.wide_oscillator, in, *wide_controls,
                                frame.performance, out)
          : run_with_narrow_controls(runtime, road.wide_oscillator, in, controls, frame.performance,
                                     changed, out);
  if (native == NativeFrame::None)
    invariant_failure("node frame: a native binary64 road without a native frame");
  if (native == NativeFrame::Written) discipline(out);
  return std::nullopt;
}

bool NodeState::runs_in_lanes(const WideRoad& road) const noexcept {
  if (road.variant != runtime.index() || road.wide_controls != wide_controls.has_value())
    return false;
  // The envelope's binary32 frame, which reads none of the performance.
  if (road.kind == WideRoad::Kind::Narrow) return road.variant == 10;
  if (road.kind != WideRoad::Kind::WideControls || !road.wide_controls) return false;
  // Every utility but the one that reads the performance lanes, which a lane does not carry.
  if (road.variant == 29) return std::get<29>(runtime).kind != UtilityKind::Performance;
  return road.variant == 14 || (road.variant == 0 && road.wide_oscillator);
}

// A lane's runtime of the kind runs_in_lanes admitted for it, which the lanes' callers
// guarantee, without std::get's check: the variant's index sits past the storage of its
// largest kind, on a cache line that nothing else of these frames reads (the envelope's
// overlay aside), so checking it cost a line of every voice's state a step.
template <std::size_t N>
[[gnu::always_inline]] inline auto& lane_node(NodeState& s) noexcept {
  auto* const node = std::get_if<N>(&s.runtime);
  if (node == nullptr) std::unreachable();
  return *node;
}

// The envelopes of the lanes, each through the road process_wide_frame takes for it: its
// input narrowed, its binary32 frame with its outputs cleared and disciplined, the outputs
// widened (the first the frame's value, the others 0).
static void step_envelope_lanes(std::span<const WideLane> lanes) noexcept {
  for (const WideLane& lane : lanes) {
    NodeState& state = *lane.state;
    need(!lane.inputs.empty() && !lane.outputs.empty());
    const float x = static_cast<float>(lane.inputs[0]);
    const float v = lane_node<10>(state).process_frame(x, state.controls, state.overlay != nullptr);
    clear(lane.outputs);
    lane.outputs[0] = static_cast<double>(_mm_cvtss_f32(disciplined(_mm_set_ss(v))));
  }
}

// The utilities of the lanes, each as run_with_wide_lanes runs it on its road: the outputs
// past the ones the kind always writes cleared first, the written ones disciplined.
static void step_utility_lanes(std::span<const WideLane> lanes) noexcept {
  for (const WideLane& lane : lanes) {
    NodeState& state = *lane.state;
    UtilityNode& u = lane_node<29>(state);
    const std::span<const double> c = *state.wide_controls;
    const std::span<double> out = lane.outputs;
    // native_outputs_written for the kinds that come here.
    const std::size_t written = u.kind == UtilityKind::Output ? 2 : 1;
    if (written < out.size()) clear(out.subspan(written));
    if (u.kind == UtilityKind::Output) {
      if (output_frame_disciplined(u, lane.inputs, c, out) == NativeFrame::Written) discipline(out);
      continue;
    }
    if (u.kind == UtilityKind::Mixer && lane.inputs.size() >= 4 && c.size() >= 4 && !out.empty()) {
      // The utility's binary64 mixer frame, the same sum in the same order, without the
      // call and the kind switch; it mixes every voice's oscillators in a lockstep epoch.
      const std::span<const double> in = lane.inputs;
      out[0] = ((in[0] * c[0] + in[1] * c[1]) + in[2] * c[2]) + in[3] * c[3];
    } else {
      u.process_frame_binary64_params(lane.inputs, c, {}, out);
    }
    discipline(out);
  }
}

// wide_oscillator_frame with binary64 controls in its two halves around the kernel's
// sample, for the oscillators stepped across voices: the frequency and pulse width, then the
// sample's law and level. The same operations; LockstepVoices compares the two roads.
[[gnu::always_inline]] static inline void tune_lane_oscillator(OscillatorState& o,
                                                               std::span<const double> in,
                                                               std::span<const double> c,
                                                               std::span<double> out) noexcept {
  need(c.size() >= 5 && in.size() >= 4 && !out.empty());
  tune_lane_kernel(o, in, c);
}

[[gnu::always_inline]] static inline void finish_lane_oscillator(const OscillatorState& o, double s,
                                                                 std::span<const double> c,
                                                                 std::span<double> out) noexcept {
  if (o.law == ClockLaw::AccuratePhaseWideTuning) s = static_cast<double>(static_cast<float>(s));
  out[0] = s * c[3];
}

// The binary64 oscillators of the lanes, four kernels' samples at a time.
static void step_oscillator_lanes(std::span<const WideLane> lanes) noexcept {
  const std::size_t whole = lanes.size() - lanes.size() % 4;
  for (std::size_t first = 0; first < lanes.size(); first += 4) {
    if (first == whole) {
      for (std::size_t j = first; j < lanes.size(); ++j) {
        const WideLane& lane = lanes[j];
        clear(lane.outputs);
        OscillatorState& o = lane_node<0>(*lane.state);
        tune_lane_oscillator(o, lane.inputs, *lane.state->wide_controls, lane.outputs);
        finish_lane_oscillator(o, o.kernel.next_sample(), *lane.state->wide_controls, lane.outputs);
        discipline(lane.outputs);
      }
      break;
    }
    CompensatedOscillator* kernels[4];
    double samples[4];
    for (std::size_t j = 0; j < 4; ++j) {
      const WideLane& lane = lanes[first + j];
      OscillatorState& o = lane_node<0>(*lane.state);
      clear(lane.outputs);
      tune_lane_oscillator(o, lane.inputs, *lane.state->wide_controls, lane.outputs);
      kernels[j] = &o.kernel;
    }
    CompensatedOscillator::next_samples(kernels, samples);
    for (std::size_t j = 0; j < 4; ++j) {
      const WideLane& lane = lanes[first + j];
      finish_lane_oscillator(lane_node<0>(*lane.state), samples[j], *lane.state->wide_controls,
                             lane.outputs);
      discipline(lane.outputs);
    }
  }
}

void NodeState::process_wide_lanes(std::span<const WideLane> lanes) noexcept {
  switch (lanes[0].state->runtime.index()) {
    case 0:
      return step_oscillator_lanes(lanes);
    case 10:
      return step_envelope_lanes(lanes);
    case 29:
      return step_utility_lanes(lanes);
    default:
      break;
  }
  constexpr std::size_t kChunk = 16;
  for (std::size_t first = 0; first < lanes.size(); first += kChunk) {
    const std::size_t count = std::min(kChunk, lanes.size() - first);
    PreciseLadderAdapter* adapters[kChunk];
    std::span<const double> controls[kChunk];
    std::span<const double> inputs[kChunk];
    double notes[kChunk];
    std::span<double> outputs[kChunk];
    for (std::size_t j = 0; j < count; ++j) {
      const WideLane& lane = lanes[first + j];
      NodeState& state = *lane.state;
      // The ladder's frame writes its kLadderNodeOutputs outputs (or aborts on fewer), so
      // only those past them are cleared first.
      clear(lane.outputs.subspan(std::min(kLadderNodeOutputs, lane.outputs.size())));
      adapters[j] = &lane_node<14>(state);
      controls[j] = *state.wide_controls;
      inputs[j] = lane.inputs;
      notes[j] = lane.note;
      outputs[j] = lane.outputs;
    }
    // The outputs past the eight are cleared, which their discipline leaves as they are.
    PreciseLadderAdapter::process_frames_disciplined(adapters, controls, inputs, notes, outputs,
                                                     count);
  }
}

}  // namespace synth

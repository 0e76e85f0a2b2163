#pragma once
// The adapters of the modulation sources that run on their own time: the LFO (sine or
// triangle on a compact binary32 phase or an exact compensated one) and the contour
// envelope (the stage machine of synth/contour_stages.h with its gate handling).
// Frames, note-start hooks and checkpoint copies run on the audio thread.

#include <span>

#include "synth/compensated_phase.h"
#include "synth/contour_stages.h"
#include "synth/event_node_adapters.h"
#include "synth/lfo_shape.h"
#include "synth/mseg.h"

namespace synth {

enum class LfoPhaseLaw : std::uint8_t { Compact = 0, Accurate = 1 };

class LfoNode {
 public:
  // [worker] The rate is at least 8000 Hz (8000 when not finite, no upper
  // limit). Controls: "Rate", "Depth", "Offset", "Restart on note".
  LfoNode(LfoShape shape, LfoPhaseLaw law, std::span<const float> controls,
          float sample_rate) noexcept;

  // [audio thread] One frame: value x depth + offset. Fewer than 3 controls is a
  // broken invariant.
  float process_frame(std::span<const float> controls) noexcept;
  // [audio thread] The waveform at this frame's phase; then the phase moves.
  float advance() noexcept;
  // [audio thread] With "Restart on note" set, the phase returns to 0.
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] Both sides must use the same phase law, else a broken invariant.
  void copy_from_checkpoint(const LfoNode& other) noexcept;

  LfoPhaseLaw law() const noexcept { return law_; }
  float increment() const noexcept { return increment_; }
  float rate() const noexcept { return rate_; }

 private:
  void set_rate(float control) noexcept;

  LfoPhaseLaw law_ = LfoPhaseLaw::Compact;
  LfoShape shape_ = LfoShape::Sine;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
  float increment_ = 0.0f;
  CompensatedPhase accurate_;
  float rate_ = 1.0f;
};

struct ContourAdapter {
  ContourStages stages;
  bool previous_gate = false;
  bool gate_connected = false;

  // [worker] Idle at level 0 with the gate low; the rate as the nodes sanitise
  // it; settings from controls 0..8.
  ContourAdapter(float sample_rate, std::span<const float> controls, bool gate_connected) noexcept;

  // [audio thread] Controls: the nine contour settings, "Reset envelope level on
  // gate", "Contour level". Returns level x "Contour level". Fewer than 11 controls is
  // a broken invariant.
  float process_frame(float gate, std::span<const float> controls, bool controls_changed) noexcept;
  // [audio thread] Only without a gate cable: refreshes the settings and enters the
  // delay stage with the gate counted as high.
  void restart_on_note(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const ContourAdapter& other) noexcept { *this = other; }
};

// The function generator's global block: controls 0..7 and the time-scale offset.
struct FunctionControls {
  // At least 8 controls, else a broken invariant.
  static MsegControls read(std::span<const float> controls, float time_scale_offset) noexcept;
  static MsegControls64 read(std::span<const double> controls, double time_scale_offset) noexcept;
};

template <typename T>
struct FunctionEngineFor;
template <>
struct FunctionEngineFor<float> {
  using type = FunctionEngine;
};
template <>
struct FunctionEngineFor<double> {
  using type = MsegEngine64;
};

// The function generator node: binary32 controls, inputs and outputs on the function
// engine, or (for patches with binary64 parameters) binary64 lanes on the binary64
// engine, with the same behaviour.
template <typename T>
class FunctionAdapterOf {
 public:
  using Engine = typename FunctionEngineFor<T>::type;

  // [worker] The engine for `segment_count` segments (0 is 1, at most 64) from
  // the initial controls; `gated` makes a falling gate enter the release segment. The
  // bindings give the gate (port 0) and trigger (port 1) cables.
  FunctionAdapterOf(float sample_rate, std::uint8_t segment_count, bool gated,
                    std::span<const T> controls, InputBindings bindings) noexcept;

  // [audio thread] Controls: ten globals, then duration, target and curvature per
  // segment. Inputs: gate, trigger, reset, hold, time_scale_offset. Outputs: value,
  // raw, phase, segment, active, segment_end, cycle, complete, blocked_loop. Fewer than
  // ten controls is a broken invariant.
  void process_frame(std::span<const T> inputs, std::span<const T> controls,
                     std::span<T> outputs) noexcept;
  // [audio thread] Hands the controls and the segments to the engine.
  void configure(std::span<const T> controls, T time_scale_offset) noexcept;
  // [audio thread] Only without gate and trigger cables: reconfigures and restarts.
  void restart_on_note(std::span<const T> controls) noexcept;
  // [audio thread] The controls applied at time 0, then the engine idle at the initial
  // value, whatever is wired.
  void reset(std::span<const T> controls) noexcept;
  void copy_from_checkpoint(const FunctionAdapterOf& other) noexcept;
  // [audio thread] A new program's cables: which inputs are bound, as at construction;
  // the rest of the state stays.
  void rebind(InputBindings bindings) noexcept;

  const Engine& engine() const noexcept { return engine_; }

 private:
  Engine engine_;
  bool gate_connected_ = false;
  bool trigger_connected_ = false;
};

using FunctionAdapter = FunctionAdapterOf<float>;
using FunctionAdapter64 = FunctionAdapterOf<double>;

}  // namespace synth

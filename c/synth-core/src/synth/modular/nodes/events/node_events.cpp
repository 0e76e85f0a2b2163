/*
 * Applies note starts and resets to a node's runtime state. Both go through restart(), which works
 * out whether the node restarts and at which phase, then visits the runtime with one Restarter
 * handler per kind. A second visit covers kinds that the shared handlers leave alone, such as
 * envelopes, filters and sample players. Values come from two places: the smoothers' targets for
 * the retrigger and phase decisions made here, and the control lanes for what the runtimes are
 * handed.
 */
#include "synth/node_events.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "base/overloaded.h"
#include "synth/numeric.h"

namespace synth {
namespace {

using base::Overloaded;

// The stored target of a parameter (by key), rounded to binary32; none when the kind has
// no such row.
std::optional<float> target_of(const NodeState& state, const ExecutableNode& node,
                               ParameterKeyCode code) noexcept {
  const std::optional<std::size_t> index = node.kind.parameter_spec(ParameterKey{code, 0});
  if (!index) return std::nullopt;
  const ParameterValue v = state.smoothers.target(*index);
  return std::visit([](auto x) { return static_cast<float>(x); }, v.value);
}

// The same in the storage's own precision, widened to binary64.
std::optional<double> wide_target_of(const NodeState& state, const ExecutableNode& node,
                                     ParameterKeyCode code) noexcept {
  const std::optional<std::size_t> index = node.kind.parameter_spec(ParameterKey{code, 0});
  if (!index) return std::nullopt;
  const ParameterValue v = state.smoothers.target(*index);
  return std::visit([](auto x) { return static_cast<double>(x); }, v.value);
}

bool retrigger_on(const NodeState& state, const ExecutableNode& node) noexcept {
  const std::optional<float> v = target_of(state, node, ParameterKeyCode::Retrigger);
  // No Retrigger row gives false, and so does a NaN target, since its comparison with 0.5 fails.
  return v && *v >= 0.5f;
}

// True when the input port named `port` exists and has no cable.
bool unwired(const ExecutableNode& node, std::string_view port) noexcept {
  const auto ports = node.kind.input_ports();
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (ports[i].name != port) continue;
    if (i >= node.inputs.size()) invariant_failure("compiled node input binding");
    return node.inputs[i].connections.empty();
  }
  // A node without such a port does not count as unwired, so callers do not self-start kinds that
  // have no gate.
  return false;
}

// Runs `restart` with the node's retrigger control forced on, so that a reset restarts
// whatever the parameter says; the control lane is put back afterwards.
template <class Restart>
void forced(NodeState& state, const ExecutableNode& node, Restart&& restart) noexcept {
  const std::optional<std::size_t> index =
      node.kind.parameter_spec(ParameterKey{ParameterKeyCode::Retrigger, 0});
  // Without a retrigger row or a lane for it there is nothing to force, and the restart runs with
  // the controls as they stand.
  if (!index || *index >= state.controls.size()) {
    restart();
    return;
  }
  const float saved = state.controls[*index];
  state.controls[*index] = 1.0f;
  // Stays empty unless a binary64 lane was overwritten, so the last line restores just what was
  // changed. Both lanes are forced together to keep them in agreement.
  std::optional<double> saved_wide;
  if (state.wide_controls && *index < state.wide_controls->size()) {
    saved_wide = (*state.wide_controls)[*index];
    (*state.wide_controls)[*index] = 1.0;
  }
  restart();
  state.controls[*index] = saved;
  if (saved_wide) (*state.wide_controls)[*index] = *saved_wide;
}

// On a plain note start the callback sees the retrigger control as it is set; a reset overrides it
// for the length of the call.
template <class Restart>
void forced_or(NodeState& state, const ExecutableNode& node, bool always,
               Restart&& restart) noexcept {
  if (always) {
    forced(state, node, restart);
  } else {
    restart();
  }
}

void seed_launches(NodeRuntime& runtime, const ExecutableNode& node) noexcept {
  // With no cable on the gate, the note itself has to request the launch; a wired gate leaves the
  // request out.
  if (!unwired(node, "gate")) return;
  if (auto* s = std::get_if<SamplePlayerNode>(&runtime)) s->playback.set_pending_start();
  if (auto* g = std::get_if<GranularNode>(&runtime)) g->cloud.set_pending_start();
}

// The events both roads share, one handler per runtime kind; `always` is the reset, `on`
// whether the node restarts at all (the reset or its retrigger control).
struct Restarter {
  NodeState& state;
  const ExecutableNode& node;
  bool always;
  bool on;
  std::span<const float> c;
  float start_phase;

  // Overload resolution picks the handler: a non-template restart_node beats the template for its
  // exact type, and a runtime kind without one falls to the empty template. A newly added kind
  // therefore compiles and does nothing until it gets an overload.
  template <class Runtime>
  void operator()(Runtime& runtime) noexcept {
    restart_node(runtime);
  }
  // Kinds without note-start state.
  template <class Runtime>
  void restart_node(Runtime&) noexcept {}
  void restart_node(OscillatorState& o) noexcept {
    if (on) o.restart(static_cast<double>(start_phase));
  }
  void restart_node(SyncAdapter& a) noexcept {
    forced_or(state, node, always, [&] { a.restart(state.controls); });
  }
  void restart_node(MultiWaveAdapter& a) noexcept {
    forced_or(state, node, always, [&] { a.restart_on_note(state.controls); });
  }
  void restart_node(WavefolderNode& w) noexcept {
    forced_or(state, node, always, [&] { w.restart_on_note(state.controls); });
  }
  void restart_node(CombNode& comb) noexcept {
    if (on) comb.invalidate();
  }
  void restart_node(FmPhaseSource& p) noexcept {
    if (on) p.restart(start_phase);
  }
  void restart_node(NativeFmNode& f) noexcept {
    // The binary64 operator decides and restarts in binary64.
    const std::optional<double> r = wide_target_of(state, node, ParameterKeyCode::Retrigger);
    // `on` is not used, because it was decided after rounding to binary32: a target of
    // 0.49999999999 rounds to 0.5f and turns `on` true, yet is below 0.5 here. The phase is also
    // passed on as stored, without wrap_start_phase.
    if (always || (r && *r >= 0.5)) {
      f.restart(wide_target_of(state, node, ParameterKeyCode::Phase).value_or(0.0));
    }
  }
  void restart_node(WavetablePhaseSource& p) noexcept {
    if (on) p.restart(start_phase);
  }
  void restart_node(AdditiveAdapter& a) noexcept {
    if (always) {
      a.reset(c);
    } else {
      a.restart_on_note(c);
    }
  }
  void restart_node(LfoNode& l) noexcept {
    forced_or(state, node, always, [&] { l.restart_on_note(state.controls); });
  }
  void restart_node(ColoredNoiseAdapter& n) noexcept {
    if (always) {
      n.reset(c);
    } else {
      n.restart_on_note(c);
    }
  }
  void restart_node(SampleHoldBankAdapter& b) noexcept {
    if (always) {
      b.reset();
    } else {
      b.restart_on_note(c);
    }
  }
  void restart_node(StepSequencerAdapter& s) noexcept { s.restart_on_note(); }
  void restart_node(SwitchAdapter& s) noexcept {
    if (always) {
      s.reset(state.controls);
    } else {
      s.restart_on_note(c);
    }
  }
  void restart_node(ControlSequenceAdapter& s) noexcept {
    forced_or(state, node, always, [&] { s.restart_on_note(state.controls); });
  }
  void restart_node(TriggerDelayAdapter& t) noexcept {
    forced_or(state, node, always, [&] { t.restart_on_note(state.controls); });
  }
  void restart_node(SpectralAdapter& a) noexcept {
    if (always) {
      a.reset(c);
    } else {
      a.restart_on_note(c);
    }
  }
  void restart_node(SlewLaw& slew) noexcept {
    if (!on) return;
    // The reset value from the node's lanes, binary64 ones when present.
    const std::optional<std::size_t> index =
        node.kind.parameter_spec(ParameterKey{ParameterKeyCode::InitialValue, 0});
    double value = 0.0;
    if (index && state.wide_controls && *index < state.wide_controls->size()) {
      value = (*state.wide_controls)[*index];
    } else if (index && *index < state.controls.size()) {
      value = state.controls[*index];
    }
    // A NaN or infinite reset value would otherwise land in the slew's running value below.
    if (!std::isfinite(value)) value = 0.0;
    slew.configure(SlewControls{slew.rise_control, slew.fall_control, static_cast<float>(value)});
    // configure() was given the reset value in binary32, so the running value is set separately in
    // full precision: a binary64 lane holding 0.1 gives exactly that double, not 0.1f.
    slew.value = value;
    slew.compensation = 0.0;
    slew.reset_latch = false;
  }
  void restart_node(UnisonAdapter& u) noexcept {
    if (on) u.restart_phases(c);
  }
  void restart_node(WideValueNode& w) noexcept {
    if (always) {
      if (state.wide_controls) {
        w.reset(*state.wide_controls);
      } else {
        w.reset_binary32_params(c);
      }
    } else if (state.wide_controls) {
      w.note_start(*state.wide_controls);
    } else {
      w.note_start(c);
    }
  }
};

void restart(NodeState& state, const ExecutableNode& node, bool always) noexcept {
  const bool on = always || retrigger_on(state, node);
  const float start_phase =
      wrap_start_phase(target_of(state, node, ParameterKeyCode::Phase).value_or(0.0f));
  std::visit(Restarter{state, node, always, on, state.controls, start_phase}, state.runtime);
}

}  // namespace

// Keeps the fractional part as a phase in [0, 1): 2.25 gives 0.25 and -0.25 gives 0.75. A
// non-finite value gives 0.
float wrap_start_phase(float value) noexcept {
  if (!std::isfinite(value)) return 0.0f;
  float f = value - std::trunc(value);
  if (f < 0.0f) f += 1.0f;
  // A tiny negative such as -1e-9 rounds to exactly 1 when 1 is added, which would lie outside the
  // range, so it becomes 0.
  return f >= 1.0f ? 0.0f : f;
}

// Runs the shared restart with the retrigger control in charge, then the kinds that need something
// more at a note. An envelope starts here if its gate has no cable; with a cable, its attack comes
// from the gate edge seen in process_frame.
void node_note_start(NodeState& state, const ExecutableNode& node, float) noexcept {
  restart(state, node, false);
  std::visit(Overloaded{
                 [&](EnvelopeAdapter& e) {
                   if (unwired(node, "gate")) e.note_start();
                 },
                 [&](ContourAdapter& a) { a.restart_on_note(state.controls); },
                 [&](FunctionAdapter& f) { f.restart_on_note(state.controls); },
                 [&](FunctionAdapter64& f) {
                   // The binary64 function adapter takes its values from the binary64 lanes, so a
                   // node holding it must have them.
                   if (!state.wide_controls) invariant_failure("compiled native function values");
                   f.restart_on_note(*state.wide_controls);
                 },
                 [&](auto&) {},
             },
             state.runtime);
  seed_launches(state.runtime, node);
}

// Forces the shared restart, then clears the kinds below, none of which has a Restarter handler.
// Filters lose their signal memory and keep their coefficients, so no redesign follows. The seed
// goes to white noise alone, with 0 replaced by 1. Pending starts are not requested here, unlike
// at a note start.
void node_reset(NodeState& state, const ExecutableNode& node, float, std::uint32_t seed) noexcept {
  restart(state, node, true);
  std::visit(Overloaded{
                 [&](EnvelopeAdapter& e) { e.reset(); },
                 [&](ContourAdapter& a) {
                   a.stages.clear();
                   a.previous_gate = false;
                 },
                 [&](FunctionAdapter& f) { f.reset(state.controls); },
                 [&](FunctionAdapter64& f) {
                   if (!state.wide_controls) invariant_failure("compiled native function values");
                   f.reset(*state.wide_controls);
                 },
                 [&](SamplePlayerNode& s) { s.playback.reset(); },
                 [&](GranularNode& g) { g.cloud.reset(); },
                 [&](SampleHoldNode& s) { s = SampleHoldNode{}; },
                 [&](FilterAdapter& f) { f.svf.ic1eq = f.svf.ic2eq = 0.0f; },
                 [&](SvfAdapter& f) { f.svf.s1 = f.svf.s2 = 0.0; },
                 [&](PreciseSvfAdapter& f) { f.svf.s1 = f.svf.s2 = 0.0; },
                 [&](FilterBankAdapter& f) { f.bank.clear_states(); },
                 [&](LadderNodeState& f) {
                   for (double& x : f.filter.states) x = 0.0;
                   for (double& x : f.filter.outputs) x = 0.0;
                 },
                 // The held settings, the pitch and gain caches and the slope blend are
                 // keyed on their inputs' bits and give the same values either way.
                 [&](PreciseLadderAdapter& f) {
                   for (double& x : f.filter.states) x = 0.0;
                   for (double& x : f.filter.outputs) x = 0.0;
                 },
                 [&](MusicalClockState& m) {
                   // Whether the sine and cosine are read is the program's, not a state.
                   m = MusicalClockState{};
                   // The assignment above has just replaced this flag with its default, so it is
                   // taken again from the node.
                   m.quadrature_used = node.trigonometric_outputs_used;
                 },
                 [&](UnitDelayRuntime& d) { d.value = 0.0f; },
                 [&](WhiteNoiseAdapter& n) { n.state = seed == 0 ? 1u : seed; },
                 [&](auto&) {},
             },
             state.runtime);
}

}  // namespace synth

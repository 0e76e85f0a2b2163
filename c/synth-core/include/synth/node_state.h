#pragma once
// The per-voice state of one compiled node: its control lanes (binary32, and binary64
// when its parameters are binary64), its parameter smoothers with the activity masks of
// the ones still moving, its optional modulation overlay and the node kind's own runtime
// state (one of 37 variants, picked by the compiled storage row's preparation kind).
// Built once per node when a voice is built [worker]; refreshed, reset and
// evaluated once per internal frame on the voice's audio thread, allocating nothing.
//
// Every output of a node frame is cleared before the kind runs; afterwards a non-finite
// output becomes 0 and every other one is clamped to -1,000,000..1,000,000.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "dsp/work_totals.h"
#include "synth/comb_resonator.h"
#include "synth/compensated_oscillator.h"
#include "synth/envelope_node.h"
#include "synth/event_node_adapters.h"
#include "synth/filter_node_adapters.h"
#include "synth/fm64_source.h"
#include "synth/generation.h"
#include "synth/ladder_node.h"
#include "synth/modulation_node_adapters.h"
#include "synth/modulation_overlay.h"
#include "synth/multi_wave_adapter.h"
#include "synth/musical_clock.h"
#include "synth/node_storage.h"
#include "synth/oscillator_node.h"
#include "synth/partial_source_adapters.h"
#include "synth/phase_source_nodes.h"
#include "synth/prepared_resources.h"
#include "synth/sample_nodes.h"
#include "synth/sequencing_node_adapters.h"
#include "synth/slew_law.h"
#include "synth/smoother_storage.h"
#include "synth/sync_oscillator_adapter.h"
#include "synth/tuning_law.h"
#include "synth/utility_node.h"
#include "synth/wavefolder_node.h"
#include "synth/wide_value_adapter.h"

namespace synth {

inline constexpr std::size_t kNodeRuntimeVariants = 37;
// More than any kind's catalog holds (a spectral morph of 64 partials has 907).
inline constexpr std::size_t kMaximumNodeParameters = 1024;

// The UnitDelay node's held value; the render loop reads and writes it.
struct UnitDelayRuntime {
  float value = 0.0f;
};

// Indexed as the compiled runtime recipe (the storage row's preparation kind) numbers
// them; large states sit in place because the storage row charges only the kernels'
// own heap blocks.
using NodeRuntime = std::variant<OscillatorState,         // 0
                                 SyncAdapter,             // 1
                                 MultiWaveAdapter,        // 2
                                 WavefolderNode,          // 3
                                 CombNode,                // 4
                                 FmPhaseSource,           // 5
                                 NativeFmNode,            // 6
                                 AdditiveAdapter,         // 7
                                 WavetablePhaseSource,    // 8
                                 LfoNode,                 // 9
                                 EnvelopeAdapter,         // 10
                                 FilterAdapter,           // 11
                                 SvfAdapter,              // 12
                                 LadderNodeState,         // 13
                                 PreciseLadderAdapter,    // 14
                                 PreciseSvfAdapter,       // 15
                                 FilterBankAdapter,       // 16
                                 WhiteNoiseAdapter,       // 17
                                 ColoredNoiseAdapter,     // 18
                                 SampleHoldNode,          // 19
                                 SampleHoldBankAdapter,   // 20
                                 SlewLaw,                 // 21
                                 StepSequencerAdapter,    // 22
                                 MusicalClockState,       // 23
                                 SwitchAdapter,           // 24
                                 ControlSequenceAdapter,  // 25
                                 TriggerDelayAdapter,     // 26
                                 UnitDelayRuntime,        // 27
                                 WideValueNode,           // 28
                                 UtilityNode,             // 29
                                 ContourAdapter,          // 30
                                 FunctionAdapter,         // 31
                                 FunctionAdapter64,       // 32
                                 SpectralAdapter,         // 33
                                 SamplePlayerNode,        // 34
                                 GranularNode,            // 35
                                 UnisonAdapter>;          // 36
static_assert(std::variant_size_v<NodeRuntime> == kNodeRuntimeVariants);

// What node construction may take shared references to: the program's prepared banks and
// samples, and the instrument's prepared resources (none in a bare build).
struct NodeConstruction {
  const Program* program = nullptr;
  const PreparedResources* resources = nullptr;
  std::uint64_t node_index = 0;
};

// The runtime state the compiled recipe asks for, from the node's parameters as binary32
// (`parameters`) and as authored (`raw`), the voice rate and the node's odd seed. Too
// short parameter lists and bank or sample indexes outside the program abort. [worker]
NodeRuntime build_node_state(const ExecutableNode& node, const NodePreparation& preparation,
                             float sample_rate, std::span<const float> parameters,
                             const ParameterValueList& raw, std::uint32_t seed,
                             const NodeConstruction& construction);

// Hands a built state the cables of `node` in a program installed over it: every input
// binding it took at construction, taken again from `node`'s inputs, as a state built
// for that program would hold them. Allocates nothing. [audio thread]
void rebind_node_inputs(NodeRuntime& runtime, const ExecutableNode& node) noexcept;

// The frame a node reads of its voice's performance: the transport (MusicalClock only)
// and the lanes frequency, note, gate, velocity, pressure, mod wheel, pitch bend, timbre.
template <typename T>
struct PerformanceFrame {
  const MusicalClockTransport* transport = nullptr;
  std::array<T, 8> lanes{};
};

// How a node's binary64 frame runs, fixed by its state once built: natively in binary64
// from binary64 or binary32 controls (clearing first only the outputs past `written`,
// the ones its kind always writes), or through its binary32 frame.
struct WideRoad {
  enum class Kind : std::uint8_t { Narrow, WideControls, NarrowControls };
  Kind kind = Kind::Narrow;
  bool wide_oscillator = false;
  std::uint32_t written = 0;
  // The state it was taken from: its runtime variant and whether it had binary64 controls.
  std::uint8_t variant = 0;
  bool wide_controls = false;
};

// What every node of one binary64 frame of a voice reads alike: the performance in both
// widths (the binary32 lanes rounded from the binary64 ones), the rate, the binary32
// road's scratch and whether the frame is checked, with its tally.
struct WideFrameContext {
  const PerformanceFrame<double>& performance;
  const PerformanceFrame<float>& narrow_performance;
  float rate;
  std::span<float> input_scratch;
  std::span<float> output_scratch;
  bool checked;
  dsp::PhaseMixtureWorkTotals& tally;
};

struct NodeState;

// One voice's frame of a node that several voices run at once: the voice's state of the
// node, its gathered inputs, its output lanes and its note (MIDI number).
struct WideLane {
  NodeState* state;
  std::span<const double> inputs;
  std::span<double> outputs;
  double note;
};

struct NodeState {
  SmootherStorage smoothers;
  std::vector<float> controls;
  // Word 0: the activity bits of parameters 0..63; word b + 1: block b (parameters
  // 64(b+1) .. 64(b+1)+63). One list so that the voice pays one allocation for it.
  std::vector<std::uint64_t> activity;
  std::optional<std::vector<double>> wide_controls;
  std::uint64_t summary_mask = 0;
  NodeRuntime runtime;
  std::unique_ptr<ModulationOverlay> overlay;

  // Checks the row against the compiled node ("node storage kind", "... source law",
  // "... FM arithmetic law", "... signal law", "... parameter law"), builds the runtime
  // state, then the lanes ("complete control catalog"), the smoothers ("complete smoother
  // catalog"), the masks (every smoother active) and the overlay. [worker]
  static NodeState build(const ExecutableNode& node, float render_rate, std::uint32_t seed,
                         const ParameterValueList& authored, const NodeConstruction& construction,
                         const NodeStorageRow& row);

  std::uint64_t active_mask() const noexcept { return activity.empty() ? 0 : activity[0]; }
  std::span<std::uint64_t> block_masks() noexcept {
    return activity.empty() ? std::span<std::uint64_t>{}
                            : std::span<std::uint64_t>(activity).subspan(1);
  }
  std::size_t index() const noexcept { return runtime.index(); }
  // Nothing for refresh_controls to do: no overlay and no smoother moving, so it would
  // answer false and change nothing.
  bool controls_settled() const noexcept {
    return !overlay && active_mask() == 0 && summary_mask == 0;
  }

  // [audio thread] Once per frame before the evaluation, with the voice's binary64 graph
  // signals (the binary64 epochs) or binary32 ones (the binary32 loop). True when the
  // controls may have changed this frame.
  bool refresh_controls(const PlannedModulation& binding, std::span<const double> signals) noexcept;
  bool refresh_controls(const PlannedModulation& binding, std::span<const float> signals) noexcept;
  // [audio thread] At a note start and a voice reset: every smoother snaps to its target
  // and becomes active again.
  void reset_controls() noexcept;
  // [audio thread] After `controls` were written outside refresh_controls (a snap, an
  // overlay restored, a checkpoint copied): every smoother is marked active, so the next
  // refresh_controls reports a change even when the write left nothing moving and no
  // overlay. Every runtime that derives settings from the controls on a reported change
  // (contour stages, partial envelopes, unison records) then takes the written values; the
  // unison records are dropped at once besides. A smoother at rest steps to the same state
  // and writes the value its control holds. Every such write calls it; refresh_controls
  // reports its own writes.
  void controls_rewritten() noexcept;
  // [audio thread] Every value of a twin's state of the same node, in place; a different
  // kind, law, precision or length is a broken invariant.
  void copy_from_checkpoint(const NodeState& source) noexcept;

  // [audio thread] One frame in binary32.
  void process_frame(std::span<const float> inputs, bool controls_changed,
                     const PerformanceFrame<float>& performance, bool clock_connected,
                     float render_rate, std::span<float> outputs) noexcept;
  // [audio thread] The same with the checked wavetable frame, which may fail.
  std::optional<RenderFaultCause> process_checked_frame(
      std::span<const float> inputs, bool controls_changed,
      const PerformanceFrame<float>& performance, bool clock_connected, float render_rate,
      std::span<float> outputs, dsp::PhaseMixtureWorkTotals& tally) noexcept;
  // [audio thread] One frame in binary64: the kinds with binary64 kernels natively, the
  // rest through the binary32 frame on the voice's scratch ("compiled adapter input
  // span", "compiled adapter output span" when the scratch is too short).
  std::optional<RenderFaultCause> process_wide_frame(
      std::span<const double> inputs, bool controls_changed,
      const PerformanceFrame<double>& performance, bool clock_connected, float render_rate,
      std::span<double> outputs, std::span<float> input_scratch, std::span<float> output_scratch,
      bool checked, dsp::PhaseMixtureWorkTotals& tally) noexcept;
  // The road process_wide_frame takes for this state with `output_count` outputs.
  WideRoad wide_road(std::uint64_t output_count) const noexcept;
  // [audio thread] The same frame on a road wide_road gave for this state and these
  // outputs (a state since replaced by another variant or control width takes its own).
  std::optional<RenderFaultCause> process_wide_frame(WideRoad road, std::span<const double> inputs,
                                                     bool controls_changed, bool clock_connected,
                                                     std::span<double> outputs,
                                                     const WideFrameContext& frame) noexcept;
  // Whether this state's frames on `road` may run across voices in process_wide_lanes:
  // a ladder filter, a binary64 oscillator or a utility other than the performance one
  // with binary64 controls, or an envelope. [audio thread]
  bool runs_in_lanes(const WideRoad& road) const noexcept;
  // The frames of one node of several voices, each lane's outputs and state bit for bit
  // what process_wide_frame gives it alone, where runs_in_lanes holds for every lane's
  // state and road: the ladder filters solve in lockstep, the oscillators step four at a
  // time, the envelopes and utilities one after another. [audio thread]
  static void process_wide_lanes(std::span<const WideLane> lanes) noexcept;

 private:
  template <typename Signal>
  bool refresh(const PlannedModulation& binding, std::span<const Signal> signals) noexcept;
  void mark_all_active() noexcept;
  void mirror_wide_controls() noexcept;
  void run_binary32(std::span<const float> inputs, bool controls_changed,
                    const PerformanceFrame<float>& performance, bool clock_connected,
                    float render_rate, std::span<float> outputs) noexcept;
};

// The output rule of every node frame.
void discipline_outputs(std::span<float> outputs) noexcept;
void discipline_outputs(std::span<double> outputs) noexcept;

}  // namespace synth

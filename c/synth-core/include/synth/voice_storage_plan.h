#pragma once
// The memory of a modular instrument's voices, planned from the compiled program before
// any voice exists: every node's storage row, the node records, the graph lanes, the
// binary64 carrier or the narrow glide, the gate history and the graph return per voice;
// the parameter tables once for the instrument. Sums are checked (CapacityOverflow, never
// a wrap). [worker]
//
// Also the per-voice pieces the plan sizes: the gate history ring with the timing inputs
// of transport-driven nodes, the binary64 carrier, and the narrowing of probe readings.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "dsp/memory/resources.h"
#include "synth/graph_return.h"
#include "synth/node_state.h"
#include "synth/performance_controls.h"
#include "synth/pitch_delivery.h"
#include "synth/program.h"

namespace synth {

using StorageError = dsp::StorageLayoutError;

inline constexpr std::size_t kMaximumVoiceNodes = 128;
inline constexpr std::uint32_t kMaximumPlannedVoices = 64;

// The glide of a monophonic binary32 voice, held in a box of its own (the plan charges one
// allocation for it).
struct GlideRecord {
  double current = 0.0;
  double target = 0.0;
  double rise = 0.0;
  double fall = 0.0;
  std::uint32_t law = 0;
};

struct CarrierLayout {
  std::uint64_t wide_outputs = 0;
  std::uint64_t wide_history = 0;
  std::uint64_t scratch = 0;  // f32 values: the largest per-node port count
  bool wide_timing = false;
};

// The ring of a timed binary32 voice: every delayed cable line of the compiled timing
// (line l from l x capacity), then the note gate's block when a node reads the gate late.
struct GateHistoryLayout {
  std::uint64_t entries = 0;
  std::uint64_t capacity = 0;  // a power of two: the values of one line
  std::vector<float> initial;
};

struct VoiceStoragePlan {
  float sample_rate = 48000.0f;  // whole hertz
  float render_rate = 48000.0f;
  std::uint32_t voices = 1;
  std::uint64_t voice_factor = 1;  // the voice count when polyphonic, else 1
  MonoControls arrangement = kPolyphonicControls;
  std::vector<NodeStorageRow> rows;  // program order
  std::uint64_t output_lanes = 0;
  std::uint64_t input_scratch = 0;
  std::optional<CarrierLayout> carrier;
  std::optional<GateHistoryLayout> gate_history;
  bool reconstructed_return = false;
  // The graph return's layout: a gain delay line as long as the graph's output latency
  // for reconstructed sources (the decimated return), else the legacy final filter's
  // taps; `graph_return` is what the return allocates besides its inline record.
  ReturnOutputLayout return_layout;
  dsp::StorageSize graph_return;
  dsp::StorageSize node_storage;      // one voice's node records and rows
  dsp::StorageSize parameter_tables;  // one of the instrument's two value row sets
  dsp::StorageSize per_voice;
  dsp::StorageSize total;
  bool staged = false;

  // `arrangement` glide law 3 is polyphonic (a pool of `voices`), any other the one
  // monophonic voice with these glide settings. InvalidShape for more than 128 nodes or a
  // node whose values are not its kind's rows; CapacityOverflow for any sum beyond 64 bits.
  static std::expected<VoiceStoragePlan, StorageError> build(const Program& program,
                                                             float sample_rate,
                                                             std::uint32_t voices,
                                                             const MonoControls& arrangement);
};

// The node states of one voice in program order, each from its storage row with the
// voice's odd seed of its node and the prepared resources (none in a bare build): exactly
// the plan's `node_storage`. A plan without a row for a node aborts ("compiled node storage
// row"). [worker]
std::vector<NodeState> init_voice_nodes(const Program& program, const PreparedResources* resources,
                                        const VoiceStoragePlan& plan, std::uint32_t voice_index);

// The modular host's choices from a program: one monophonic voice with the program's glide
// settings, or a pool of `polyphony` voices; staged rendering when a node needs it; and the
// voice storage so chosen.
struct HostSelection {
  bool monophonic = false;
  bool staged = false;
  VoiceStoragePlan plan;
};
std::expected<HostSelection, CompileError> select_host(const Program& program, float sample_rate,
                                                       std::uint32_t polyphony);

// --- the gate history and timing inputs ---------------------------------------------

struct TimingTerm {
  std::uint64_t lane = 0;          // current value
  std::uint64_t history_base = 0;  // the source's block in the ring
  std::uint16_t delay = 0;         // frames; 0 reads the current value
  ParameterValue gain{1.0f};
  ParameterValue offset{0.0f};
};

// Cable terms, or without any a source: 0 none, 1 note frequency, 2 gate (delayed by
// `gate_delay`), 3 one, 4 the value of timing input `index` of the same node.
struct TimingInput {
  std::vector<TimingTerm> terms;
  std::uint8_t source = 0;
  std::uint16_t gate_delay = 0;
  std::uint64_t index = 0;
};

// Where the note gate's block starts in a binary32 voice's ring: after the cable lines;
// none when no node reads the gate late.
std::optional<std::uint64_t> narrow_gate_base(const TimingPlan& timing) noexcept;

struct GateHistory {
  std::vector<float> values;
  std::uint64_t cursor = 0;
  std::uint64_t mask = 0;
  std::optional<std::uint64_t> gate_base;  // where the gate's block starts

  // The ring from the plan's layout: its values, cursor 0, mask capacity - 1.
  static GateHistory create(const GateHistoryLayout& layout,
                            std::optional<std::uint64_t> gate_base);
  // [audio thread] One value per timing input (at most min(inputs, output)); the output
  // must have room ("timing output span").
  void evaluate_inputs(std::span<const TimingInput> inputs, std::span<const float> lanes,
                       float note_frequency, float gate, std::span<float> output) const noexcept;
};

// --- the binary64 carrier ---------------------------------------------------------------

// The binary64 voice's own state, boxed: its lanes and history, the wide timing part, and
// its pitch with the program's glide (440 Hz, note 69 until a note starts).
struct WideCarrier {
  std::vector<double> outputs;
  std::vector<double> history;
  std::vector<float> scratch;
  std::uint64_t history_count = 0;
  // The wide timing part: the note gate's line, read behind the history head.
  std::optional<std::vector<double>> timing;
  PitchDelivery pitch{48000.0f, kPolyphonicControls};
  std::uint64_t pending = 0;

  // Only for programs compiled for binary64 graph signals ("compiled wide carrier
  // domain"); the layout's counts must be the program's.
  static WideCarrier create(const CarrierLayout& layout, const Program& program, float render_rate);
  // [audio thread] The twin's whole state; other lengths abort, a timing part on one side
  // only is "internal error: entered unreachable code: compiled signal domain binds
  // transport".
  void copy_from(const WideCarrier& other) noexcept;
};

// --- probe readings ---------------------------------------------------------------------

struct ProbeReading {
  std::optional<ParameterValue> first;
  std::optional<ParameterValue> second;
  double wide = 0.0;
};

struct NarrowProbeReading {
  std::uint8_t presence = 2;  // 2 empty slot, 1 first present, 0 first absent
  float first = 0.0f;
  bool second_present = false;
  float second = 0.0f;
  float wide = 0.0f;
  friend bool operator==(const NarrowProbeReading&, const NarrowProbeReading&) = default;
};

struct ProbeReadings {
  static std::array<NarrowProbeReading, 8> narrow(
      const std::array<std::optional<ProbeReading>, 8>& readings) noexcept;
};

}  // namespace synth

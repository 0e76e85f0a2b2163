/*
 * Works out how much memory a program's voices need before any of it is built, then creates and
 * runs the signal histories that follow that plan. The build sums bytes and allocations for nodes,
 * histories, tables and the return path into one voice, and scales that to the total. Overflow
 * anywhere in the sums ends the build with a capacity error. The gate history and the wide carrier
 * are later made from the planned layouts and stop on a mismatch, since their lane indexes rely on
 * those sizes.
 */
#include "synth/voice_storage_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "synth/graph_return.h"
#include "synth/numeric.h"
#include "synth/voice_bank.h"

namespace synth {
namespace {

using dsp::StorageSize;

struct Overflow {};

// Checked sums: every step that leaves 64 bits throws Overflow, caught once at the end.
void add(StorageSize& total, StorageSize part) {
  if (__builtin_add_overflow(total.bytes, part.bytes, &total.bytes) ||
      __builtin_add_overflow(total.allocations, part.allocations, &total.allocations))
    throw Overflow{};
}
// `count` elements of `width` bytes in one allocation (none when empty).
StorageSize list(std::uint64_t count, std::uint64_t width) {
  StorageSize s;
  if (__builtin_mul_overflow(count, width, &s.bytes)) throw Overflow{};
  s.allocations = count != 0 ? 1 : 0;
  return s;
}
// Scales allocations as well as bytes: 100 bytes in 3 allocations, times 4, is 400 bytes in 12.
StorageSize times(StorageSize s, std::uint64_t factor) {
  StorageSize r;
  if (__builtin_mul_overflow(s.bytes, factor, &r.bytes) ||
      __builtin_mul_overflow(s.allocations, factor, &r.allocations))
    throw Overflow{};
  return r;
}

// Gives a whole number of hertz from 8000 to 384000: 44100.4 becomes 44100, and a non-finite rate
// becomes 48000.
float normalized_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::nearbyint(std::clamp(rate, 8000.0f, 384000.0f));
}

// The most 8-byte lanes whose size in bytes still fits in 64 bits.
constexpr std::uint64_t kLargestWideLanes = std::numeric_limits<std::uint64_t>::max() / 8;

// A binary64 value is rounded to binary32. Anything that is neither double nor float ends the
// program, because std::get throws inside a noexcept function.
float as_f32(const ParameterValue& v) noexcept {
  if (const double* d = std::get_if<double>(&v.value)) return static_cast<float>(*d);
  return std::get<float>(v.value);
}

using Planned = std::expected<void, StorageError>;

// Nodes first: each node's storage row into the plan and the voice. Returns the largest
// per-node port count, which sizes the carrier's scratch. [worker]
std::expected<std::uint64_t, StorageError> plan_node_rows(const std::vector<ExecutableNode>& nodes,
                                                          bool wide_smoothing,
                                                          VoiceStoragePlan& plan,
                                                          StorageSize& voice) {
  plan.rows.reserve(nodes.size());
  // The NodeState list is counted once here; the loop then adds what each node needs on top.
  add(plan.node_storage, list(nodes.size(), sizeof(NodeState)));
  std::uint64_t largest_ports = 0;
  for (const ExecutableNode& node : nodes) {
    auto row = plan_node_storage(node, plan.render_rate, wide_smoothing);
    if (!row) {
      // Only a layout error keeps its own code; any other compile error is reported as
      // InvalidShape.
      const auto* layout = std::get_if<CompileError::Layout>(&row.error().value);
      return std::unexpected(layout ? layout->error : StorageError::InvalidShape);
    }
    add(plan.node_storage, row->total);
    // The larger side counts, not the sum: 3 inputs and 5 outputs need 5 entries.
    largest_ports = std::max(
        {largest_ports, static_cast<std::uint64_t>(node.inputs.size()), node.output_count});
    plan.rows.push_back(*row);
  }
  add(voice, plan.node_storage);
  return largest_ports;
}

// The signal history: a binary64 graph's carrier (its outputs, delayed lines, scratch and
// gate ring), else a binary32 voice's gate history ring; and a mono binary32 voice's
// glide. [worker]
Planned plan_signal_history(const Program& program, std::uint64_t largest_ports, bool polyphonic,
                            VoiceStoragePlan& plan, StorageSize& voice) {
  const bool wide_graph = program.document.binary64_signals;
  const std::optional<TimingPlan>& timing = program.layout.timing;
  // The same test as narrow_gate_base, so the space planned here and the base found there go
  // together. Keep the two in step.
  const bool gate_history = timing && timing->required && !timing->note_gate_delays.empty();
  const std::uint64_t gate_entries = gate_history ? timing->ring_size : 0;
  // A binary32 voice keeps its delayed cable lines in the same ring as the gate.
  const std::uint64_t history_lanes = timing && timing->required ? timing->ring_storage : 0;
  if (wide_graph) {
    CarrierLayout carrier;
    carrier.wide_outputs = program.record.output_slots;
    carrier.wide_history = timing ? timing->ring_storage : 0;
    // Refuses oversized counts before the layout is stored or any list is summed.
    if (carrier.wide_outputs >= kLargestWideLanes || carrier.wide_history >= kLargestWideLanes)
      return std::unexpected(StorageError::CapacityOverflow);
    carrier.scratch = largest_ports;
    carrier.wide_timing = gate_history;
    add(voice, list(1, sizeof(WideCarrier)));  // with the voice's pitch and glide
    add(voice, list(carrier.wide_outputs, 8));
    add(voice, list(carrier.wide_history, 8));
    add(voice, list(carrier.scratch, 4));
    if (gate_history) add(voice, list(gate_entries, 8));
    plan.carrier = carrier;
  } else if (gate_history || history_lanes != 0) {
    std::uint64_t entries = 0;
    // One buffer holds the delayed lines first and the gate ring after them: 96 line entries and a
    // gate ring of 32 make 128, with the gate starting at 96.
    if (__builtin_add_overflow(history_lanes, gate_entries, &entries)) throw Overflow{};
    // The capacity is the ring size that delays wrap at, not the entry count. The initial values
    // stay empty until build() has succeeded.
    plan.gate_history = GateHistoryLayout{entries, timing->ring_size, {}};
    add(voice, list(entries, 4));
  }
  // A binary64 voice's glide lives in its carrier.
  if (!polyphonic && !wide_graph) add(voice, list(1, sizeof(GlideRecord)));
  return {};
}

// Every node's parameter table at its precision, and the list of tables. [worker]
Planned plan_parameter_tables(const std::vector<ExecutableNode>& nodes, VoiceStoragePlan& plan) {
  for (const ExecutableNode& node : nodes) {
    const std::uint64_t rows = node.kind.parameter_specs().size();
    // The table is sized by the node kind's specs, so a node carrying a different number of
    // parameters is refused.
    if (rows != node.parameters.size()) return std::unexpected(StorageError::InvalidShape);
    // Kept apart from the voice's own sum, because tables do not scale with the number of voices.
    add(plan.parameter_tables, list(rows, node.binary64_parameters ? 8 : 4));
  }
  if (!nodes.empty()) add(plan.parameter_tables, list(nodes.size(), sizeof(std::vector<float>)));
  return {};
}

// The graph's return path: a reconstructed source's latency line, else the default final
// filter on each side. [worker]
void plan_graph_return(const std::vector<ExecutableNode>& nodes,
                       const std::optional<TimingPlan>& timing, VoiceStoragePlan& plan,
                       StorageSize& voice) {
  // A single node with another phase source law switches the whole graph to the reconstructed
  // return.
  plan.reconstructed_return = std::any_of(nodes.begin(), nodes.end(), [](const ExecutableNode& n) {
    return n.phase_source_law != PhaseSourceLaw::LegacyPoint;
  });
  if (plan.reconstructed_return) {
    // Without a timing plan the delay is 0, and list() then counts no allocation.
    const std::uint64_t delay = timing ? timing->output_latency_samples : 0;
    plan.return_layout = ReturnOutputLayout{true, delay, 0};
    plan.graph_return = list(delay, 4);
  } else {
    const std::uint64_t taps = graph_return_default_length().first;
    plan.return_layout = ReturnOutputLayout{false, 0, taps};
    plan.graph_return = times(list(taps, 4), 2);  // one final filter per side
  }
  // The return object itself adds bytes but no allocation; only its buffers do.
  add(voice, StorageSize{sizeof(GraphReturn), 0});
  add(voice, plan.graph_return);
}

// The whole: every voice, two parameter tables each, and a staged program's second copy
// with its one further allocation. [worker]
void plan_total(const std::vector<ExecutableNode>& nodes, const StorageSize& voice,
                VoiceStoragePlan& plan) {
  // Say a voice takes 1000 bytes in 10 allocations, with factor 8 and tables of 200 bytes in 3.
  // The total is 8000 + 400 = 8400 bytes in 86 allocations; staged, it is 16800 bytes in 173.
  plan.per_voice = voice;
  plan.total = times(voice, plan.voice_factor);
  add(plan.total, times(plan.parameter_tables, 2));
  plan.staged = std::any_of(nodes.begin(), nodes.end(), [](const ExecutableNode& n) {
    return n.phase_source_law == PhaseSourceLaw::Moment20;
  });
  if (plan.staged) {
    const StorageSize once = plan.total;
    add(plan.total, once);
    add(plan.total, StorageSize{0, 1});
  }
}

}  // namespace

// The steps depend on order: node rows need the render rate, the history needs the largest port
// count, and the total needs the finished voice sum.
std::expected<VoiceStoragePlan, StorageError> VoiceStoragePlan::build(
    const Program& program, float sample_rate, std::uint32_t voices,
    const MonoControls& arrangement) {
  VoiceStoragePlan plan;
  plan.sample_rate = normalized_rate(sample_rate);
  // A request for zero voices is planned as one.
  plan.voices = std::clamp<std::uint32_t>(voices, 1, kMaximumPlannedVoices);
  plan.arrangement = arrangement;
  const bool polyphonic = arrangement.glide_law == GlideLaw::Polyphonic;
  // Any law other than Polyphonic pays for a single voice, though plan.voices keeps the clamped
  // request.
  plan.voice_factor = polyphonic ? plan.voices : 1;

  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  if (nodes.size() > kMaximumVoiceNodes) return std::unexpected(StorageError::InvalidShape);
  const float factor = static_cast<float>(oversampling_factor(program.document.render_quality));
  // Nodes run at the oversampled rate, so their storage is planned for it: 48000 with factor 2
  // gives 96000.
  plan.render_rate = plan.sample_rate * factor;

  // The helpers throw Overflow freely; this is where it becomes an error value, so calls that use
  // the checked sums belong inside.
  try {
    StorageSize voice;
    plan.output_lanes = program.record.output_slots;
    plan.input_scratch = program.record.largest_input_count;
    const auto largest_ports =
        plan_node_rows(nodes, program.document.binary64_parameters, plan, voice);
    if (!largest_ports) return std::unexpected(largest_ports.error());
    if (const Planned history =
            plan_signal_history(program, *largest_ports, polyphonic, plan, voice);
        !history)
      return std::unexpected(history.error());
    if (const Planned tables = plan_parameter_tables(nodes, plan); !tables)
      return std::unexpected(tables.error());
    add(voice, list(plan.output_lanes, 4));
    add(voice, list(plan.input_scratch, 4));
    plan_graph_return(nodes, program.layout.timing, plan, voice);
    plan_total(nodes, voice, plan);
  } catch (const Overflow&) {
    return std::unexpected(StorageError::CapacityOverflow);
  }
  // Filled only after every sum has passed, so a plan that overflows never allocates this buffer.
  if (plan.gate_history) plan.gate_history->initial.assign(plan.gate_history->entries, 0.0f);
  return plan;
}

// The gate ring follows the delayed lines, so its base is their total size. No value means the
// voice keeps no gate history.
std::optional<std::uint64_t> narrow_gate_base(const TimingPlan& timing) noexcept {
  if (!timing.required || timing.note_gate_delays.empty()) return std::nullopt;
  return timing.ring_storage;
}

GateHistory GateHistory::create(const GateHistoryLayout& layout,
                                std::optional<std::uint64_t> gate_base) {
  // The capacity must be a power of two, because the mask stands in for a modulo: 256 gives mask
  // 255. Zero is refused too.
  if (!std::has_single_bit(layout.capacity) || layout.initial.size() != layout.entries)
    invariant_failure("gate history layout");
  GateHistory h;
  h.values = layout.initial;
  h.mask = layout.capacity - 1;
  h.gate_base = gate_base;
  return h;
}

// Fills out in input order, one value per input. An input with terms ignores its source field; one
// without terms takes its value from that source.
void GateHistory::evaluate_inputs(std::span<const TimingInput> inputs, std::span<const float> lanes,
                                  float frequency, float gate,
                                  std::span<float> out) const noexcept {
  if (out.size() < inputs.size()) invariant_failure("timing output span");
  auto read = [&](std::span<const float> v, std::uint64_t i) {
    if (i >= v.size()) invariant_failure("timing input: lane out of range");
    return v[i];
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TimingInput& input = inputs[i];
    float value = 0.0f;
    if (!input.terms.empty()) {
      // Negative zero is the true neutral start: a sum whose only term is -0 stays -0, while
      // starting from +0 would lose the sign.
      float s = -0.0f;
      for (const TimingTerm& t : input.terms) {
        // Delay 0 reads this frame's lanes; any other delay reads the line's ring. With mask 7 and
        // cursor 1, delay 3 wraps to slot 6.
        const float source = t.delay == 0
                                 ? read(lanes, t.lane)
                                 : read(values, t.history_base + ((cursor - t.delay) & mask));
        s = s + (as_f32(t.gain) * source + as_f32(t.offset));
      }
      // A sum that reaches infinity or NaN becomes 0, so one bad term can't spread past this
      // input.
      value = std::isfinite(s) ? std::clamp(s, -1000000.0f, 1000000.0f) : 0.0f;
    } else {
      switch (input.source) {
        case 1:
          value = frequency;
          break;
        case 2:
          if (input.gate_delay == 0) {
            value = gate;
          } else {
            if (!gate_base) invariant_failure("compiler bound gate history");
            // Uses the same cursor and mask as the delayed lines, moved to the gate's part of the
            // buffer.
            value = read(values, *gate_base + ((cursor - input.gate_delay) & mask));
          }
          break;
        case 3:
          value = 1.0f;
          break;
        case 4:
          if (input.index >= out.size()) invariant_failure("timing input: source index");
          // Copies an earlier result of this same call, so the index should be below i; a later
          // one reads whatever the caller left in the span.
          value = out[input.index];
          break;
        default:
          break;
      }
    }
    out[i] = value;
  }
}

// The output and history counts are checked against the program again, so a layout planned for
// another program stops here instead of giving wrong lane indexes. All buffers start at zero.
WideCarrier WideCarrier::create(const CarrierLayout& layout, const Program& program,
                                float render_rate) {
  if (!program.document.binary64_signals) invariant_failure("compiled wide carrier domain");
  const std::uint64_t history = program.layout.timing ? program.layout.timing->ring_storage : 0;
  if (layout.wide_outputs != program.record.output_slots || layout.wide_history != history)
    invariant_failure("assertion `left == right` failed: wide carrier lane counts");
  WideCarrier c;
  c.outputs.assign(layout.wide_outputs, 0.0);
  c.history.assign(layout.wide_history, 0.0);
  c.scratch.assign(layout.scratch, 0.0f);
  if (layout.wide_timing) {
    const std::optional<TimingPlan>& timing = program.layout.timing;
    if (!timing) invariant_failure("wide timing plan");
    c.timing.emplace(timing->ring_size, 0.0);
  }
  c.pitch = PitchDelivery(render_rate, program.document.mono);
  return c;
}

// Both carriers must have the same layout: the buffers are overwritten in place and never resized,
// so a length mismatch stops the program.
void WideCarrier::copy_from(const WideCarrier& other) noexcept {
  if (outputs.size() != other.outputs.size() || history.size() != other.history.size() ||
      scratch.size() != other.scratch.size())
    invariant_failure("wide carrier checkpoint lengths");
  if (timing.has_value() != other.timing.has_value())
    invariant_failure(
        "internal error: entered unreachable code: compiled signal domain binds transport");
  std::copy(other.outputs.begin(), other.outputs.end(), outputs.begin());
  std::copy(other.history.begin(), other.history.end(), history.begin());
  std::copy(other.scratch.begin(), other.scratch.end(), scratch.begin());
  if (timing) {
    if (timing->size() != other.timing->size())
      invariant_failure("wide carrier checkpoint lengths");
    std::copy(other.timing->begin(), other.timing->end(), timing->begin());
  }
  // The ring contents mean nothing without their position, so the count is copied along with the
  // buffers.
  history_count = other.history_count;
  pitch.copy_from_checkpoint(other.pitch);
  pending = other.pending;
}

// Empty slots keep their zeroed entry. The presence fields tell a reading of 0 from one that is
// absent, so check them before using first or second.
std::array<NarrowProbeReading, 8> ProbeReadings::narrow(
    const std::array<std::optional<ProbeReading>, 8>& readings) noexcept {
  std::array<NarrowProbeReading, 8> out{};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!readings[i]) continue;
    const ProbeReading& r = *readings[i];
    NarrowProbeReading& n = out[i];
    n.presence = r.first ? 1 : 0;
    if (r.first) n.first = as_f32(*r.first);
    n.second_present = r.second.has_value();
    if (r.second) n.second = as_f32(*r.second);
    n.wide = static_cast<float>(r.wide);
  }
  return out;
}

}  // namespace synth

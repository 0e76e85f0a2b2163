/*
 * Compiles a patch into a shared program in two stages: plan everything and count its storage,
 * then build copies of the planned size. compile_patch_with drives the stages: validation, node
 * planning, wiring, timing, macros, storage plan, and then either a direct build or one charged to
 * a resource pool. ProgramParts carries the planned pieces between them. The counting functions
 * and the building functions have to walk the same lists, since a pool reservation is made from
 * the count before the build starts.
 */
#include "synth/program.h"

#include <algorithm>
#include <string>

#include "dsp/memory/storage_copy.h"
#include "synth/numeric.h"
#include "synth/patch_validation.h"
#include "synth/planned_storage.h"

namespace synth {
namespace {

using dsp::StorageSize;

// Checked running total of a plan.
class Tally {
 public:
  // A failed size is remembered in ok_ and turns later additions into no-ops, so callers can add
  // whole structures without checking each step and ask result() once at the end.
  void list(std::uint64_t count, std::uint64_t element_size) {
    if (!ok_) return;
    auto size = dsp::list_size(count, element_size);
    if (!size) {
      ok_ = false;
      return;
    }
    add(*size);
  }
  template <class T>
  void list_of(const std::vector<T>& v) {
    list(v.size(), sizeof(T));
  }
  // A text owns a block only past the string's inline capacity; the block holds the
  // terminating zero too.
  void text(const std::string& s) {
    // A text of 15 characters adds nothing; one of 16 adds a single block of 17 bytes.
    if (s.size() > 15) add(StorageSize{s.size() + 1, 1});
  }
  void add(StorageSize part) {
    if (!ok_) return;
    auto sum = dsp::add_sizes(total_, part);
    if (!sum) {
      ok_ = false;
      return;
    }
    total_ = *sum;
  }
  std::expected<StorageSize, CompileError> result() const {
    if (!ok_)
      return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
    return total_;
  }

 private:
  StorageSize total_;
  bool ok_ = true;
};

void tally_tuning(Tally& t, const TuningSource& source) {
  if (const auto* scale = std::get_if<ScaleMapping>(&source)) {
    t.text(scale->scale.description);
    t.list_of(scale->scale.degrees);
    t.list_of(scale->mapping.entries);
  } else if (const auto* absolute = std::get_if<AbsoluteTuning>(&source)) {
    t.text(absolute->description);
    t.list_of(absolute->keys);
  }
}

// Expressions and dense runs are lists of lists, so the outer array is counted once and then each
// inner array on its own.
void tally_modulation(Tally& t, const PlannedModulation& m) {
  t.list_of(m.expressions);
  for (const ModulationExpression& e : m.expressions) t.list_of(e.terms);
  t.list_of(m.sparse);
  t.list_of(m.dense);
  for (const DenseRun& run : m.dense) t.list_of(run.expressions);
}

// Counts what build_compiled_layout will allocate. Nodes, inputs and macros are counted at the
// size of their Executable types, not the planned ones, because the build converts them. A list
// added to the build must be added here as well.
std::expected<StorageSize, CompileError> plan_layout_storage(const ProgramParts& parts) {
  Tally t;
  t.list(parts.nodes.size(), sizeof(ExecutableNode));
  t.list_of(parts.wiring.order);
  t.list_of(parts.wiring.unit_delays);
  t.list(parts.macros.size(), sizeof(ExecutableMacro));
  for (const PlannedNode& node : parts.nodes) {
    const std::size_t count = node.parameters.size();
    // Both limits stand for 2^63 bytes: 2^60 values of 8 bytes or 2^61 values of 4 bytes. A count
    // at the limit is already refused.
    if (count >= (node.parameters.binary64() ? std::uint64_t{1} << 60 : std::uint64_t{1} << 61))
      return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
    t.list(count, node.parameters.binary64() ? 8 : 4);
    t.list(node.inputs.size(), sizeof(ExecutableInput));
    for (const PlannedInput& input : node.inputs) t.list_of(input.connections);
    tally_modulation(t, node.modulation);
  }
  for (const PlannedMacro& macro : parts.macros) t.list_of(macro.routes);
  if (parts.timing) {
    t.list_of(parts.timing->slot_epochs);
    t.list_of(parts.timing->cables);
    t.list_of(parts.timing->line_sources);
    t.list_of(parts.timing->note_gate_delays);
  }
  return t.result();
}

// Lists copied into the program pass through here with their own size as the requested count,
// which is the size the plan has tallied.
template <class T>
std::vector<T> exact(const std::vector<T>& source) {
  return dsp::copy_exact(std::span<const T>(source), source.size());
}

// Visiting the variant keeps the stored width: a binary32 list stays binary32 and a binary64 list
// stays binary64.
ParameterValueList exact_values(const ParameterValueList& list) {
  return std::visit([](const auto& v) { return ParameterValueList{exact(v)}; }, list.values);
}

// Each cursor is asked for as many items as its source holds, so take() cannot run out here.
PlannedModulation exact_modulation(const PlannedModulation& m) {
  PlannedModulation out;
  PlannedSlots<ModulationExpression> expressions(m.expressions);
  out.expressions = copy_modulation_expressions(m.expressions.size(), expressions);
  out.sparse = exact(m.sparse);
  PlannedSlots<DenseRun> runs(m.dense);
  out.dense = copy_dense_target_runs(m.dense.size(), runs);
  out.is_dense = m.is_dense;
  out.binary64_mappings = m.binary64_mappings;
  return out;
}

// Turns the plan into the executable layout, keeping the order of nodes, inputs and macros. Outer
// lists are reserved at their final size before filling, so they do not grow while items are
// added.
CompiledLayout build_compiled_layout(const ProgramParts& parts) {
  CompiledLayout layout;
  layout.nodes.reserve(parts.nodes.size());
  for (const PlannedNode& planned : parts.nodes) {
    ExecutableNode node;
    node.id = planned.id;
    node.kind = planned.kind;
    node.stochastic_origin = planned.stochastic_origin;
    node.asset_bound = planned.asset_bound;
    node.asset_index = planned.asset_index;
    node.phase_source_law = planned.phase_source_law;
    node.clock_law = planned.clock_law;
    node.source_filter = planned.source_filter;
    node.accurate_lfo_phase = planned.accurate_lfo_phase;
    node.binary64_signals = planned.binary64_signals;
    node.binary64_parameters = planned.binary64_parameters;
    node.accurate_adsr = planned.accurate_adsr;
    node.binary64_filter = planned.binary64_filter;
    node.binary64_function = planned.binary64_function;
    node.binary64_fm = planned.binary64_fm;
    node.clock_connected = planned.clock_connected;
    node.trigonometric_outputs_used = planned.trigonometric_outputs_used;
    node.oscillator_outputs_used = planned.oscillator_outputs_used;
    node.first_output = planned.first_output;
    node.output_count = planned.output_count;
    // Program::find_parameter returns a slot taken from the kind's spec table, so the value list
    // must have one entry per spec for that slot to be valid.
    if (planned.parameters.size() != planned.kind.parameter_specs().size())
      invariant_failure("planned parameter count must match its node record");
    node.parameters = exact_values(planned.parameters);
    node.inputs.reserve(planned.inputs.size());
    for (const PlannedInput& input : planned.inputs)
      node.inputs.push_back(
          ExecutableInput{exact(input.connections), input.unconnected, input.fallback_input});
    node.modulation = exact_modulation(planned.modulation);
    layout.nodes.push_back(std::move(node));
  }
  layout.order = exact(parts.wiring.order);
  layout.unit_delays = exact(parts.wiring.unit_delays);
  layout.macros.reserve(parts.macros.size());
  for (const PlannedMacro& macro : parts.macros)
    layout.macros.push_back(
        ExecutableMacro{exact(macro.routes), macro.value, macro.index, macro.id});
  // Without a timing plan layout.timing stays empty, matching plan_layout_storage, which counts no
  // timing lists in that case.
  if (parts.timing) {
    TimingPlan timing;
    timing.required = parts.timing->required;
    timing.slot_epochs = exact(parts.timing->slot_epochs);
    timing.cables = exact(parts.timing->cables);
    timing.line_sources = exact(parts.timing->line_sources);
    timing.ring_size = parts.timing->ring_size;
    timing.ring_storage = parts.timing->ring_storage;
    timing.note_gate_delays = exact(parts.timing->note_gate_delays);
    timing.output_latency_samples = parts.timing->output_latency_samples;
    layout.timing = std::move(timing);
  }
  return layout;
}

// Compares what was admitted with what was planned; a mismatch stops the build with both numbers
// in the message.
template <class T>
void check_count(std::uint64_t planned, std::size_t admitted, const char* what) {
  if (planned != admitted)
    invariant_failure(std::string("admitted ") + what + " count " + std::to_string(admitted) +
                      " must match its planned count " + std::to_string(planned));
}

// Reduces planned nodes to the facts the timing pass takes. Each input becomes a list of source
// slots in cable order, and an input without cables keeps an empty list so that port positions
// still line up.
std::vector<TimingNode> timing_nodes(const std::vector<PlannedNode>& nodes) {
  std::vector<TimingNode> out;
  out.reserve(nodes.size());
  for (const PlannedNode& node : nodes) {
    TimingNode t;
    t.kind = node.kind;
    t.latency_class = static_cast<std::uint8_t>(node.phase_source_law);
    t.source_filter = node.source_filter != 0;
    t.first_slot = node.first_output;
    t.slot_count = node.output_count;
    t.inputs.reserve(node.inputs.size());
    for (const PlannedInput& input : node.inputs) {
      std::vector<std::size_t> sources;
      sources.reserve(input.connections.size());
      for (const PlannedConnection& c : input.connections) sources.push_back(c.source_slot);
      t.inputs.push_back(std::move(sources));
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Binary search, so layout.nodes must be in ascending id order; the build keeps whatever order the
// plan had. The result pairs the node's position with its parameter slot. With ids 2, 5 and 9, a
// key for node 5 and its slot 3 gives {1, 3}. A key for node 6 lands on 9, fails the id comparison
// and gives nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Program::find_parameter(
    const ParameterAddress& key) const noexcept {
  const auto& nodes = layout.nodes;
  const auto found = std::ranges::lower_bound(nodes, key.node.value, {},
                                              [](const ExecutableNode& n) { return n.id.value; });
  if (found == nodes.end() || !(found->id == key.node)) return std::nullopt;
  const std::optional<std::size_t> slot = found->kind.parameter_spec(key.parameter);
  if (!slot) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(found - nodes.begin()),
                                                 *slot};
}

// Pairs the asset definitions in the stored document with the assets prepared from them, so that a
// later compile can be given both.
AssetReuseSource Program::reuse_source() const {
  AssetReuseSource source;
  source.reuse = reuse;
  source.wavetable_definitions = document.wavetable_banks;
  source.spectral_definitions = document.spectral_banks;
  source.sample_definitions = document.sample_banks;
  source.wavetables = wavetables;
  source.spectra = spectra;
  source.samples = samples;
  source.moment_sources = moment_sources;
  return source;
}

// Reads index 5, so the list needs at least six values; a shorter one stops here. The value keeps
// the width of the list it came from.
ParameterValue sixth_value(const ParameterValueList& values) {
  if (values.size() <= 5) invariant_failure("sixth parameter value index out of bounds");
  if (const auto* v = std::get_if<1>(&values.values)) return ParameterValue{(*v)[5]};
  return ParameterValue{std::get<0>(values.values)[5]};
}

// Counts the storage of the patch copy kept in the program, down to the single frames of wavetable
// and spectral banks.
std::expected<StorageSize, CompileError> plan_document_storage(const ModularPatch& patch) {
  Tally t;
  t.text(patch.name);
  t.list_of(patch.nodes);
  for (const ModularPatchNode& node : patch.nodes) {
    // Both widths are asked for, and the accessor that returns null adds nothing.
    if (const auto* e = node.parameters.binary32()) t.list_of(*e);
    if (const auto* e = node.parameters.binary64()) t.list_of(*e);
  }
  t.list_of(patch.cables);
  t.list_of(patch.modulation_routes);
  t.list_of(patch.macros);
  for (const PatchMacro& macro : patch.macros) {
    t.text(macro.name);
    t.list_of(macro.routes);
  }
  t.list_of(patch.wavetable_banks);
  for (const WavetableBank& bank : patch.wavetable_banks) {
    t.list_of(bank.frames);
    for (const auto& frame : bank.frames) t.list_of(frame);
  }
  if (patch.tuning_table) tally_tuning(t, *patch.tuning_table);
  t.list_of(patch.spectral_banks);
  for (const SpectralBank& bank : patch.spectral_banks) {
    t.list_of(bank.frames);
    for (const auto& frame : bank.frames) t.list_of(frame);
  }
  t.list_of(patch.sample_banks);
  for (const SampleAsset& sample : patch.sample_banks) t.list_of(sample.points);
  return t.result();
}

// Sums in two steps: arrays covers the document, the layout and the four lists of asset handles,
// and total adds the program's header block. Storage of the prepared assets themselves is not
// included; compile_patch_with adds that for limited compiles.
std::expected<ProgramStoragePlan, CompileError> plan_program_storage(const ProgramParts& parts) {
  ProgramStoragePlan plan;
  auto document = plan_document_storage(*parts.patch);
  if (!document) return std::unexpected(document.error());
  auto layout = plan_layout_storage(parts);
  if (!layout) return std::unexpected(layout.error());
  plan.document = *document;
  plan.layout = *layout;
  const std::uint64_t w = parts.patch->wavetable_banks.size();
  const std::uint64_t s = parts.patch->spectral_banks.size();
  const std::uint64_t m = parts.patch->sample_banks.size();
  // The order is wavetables, spectra, samples, moment sources, and build_program_storage checks by
  // these positions. Moment sources are planned one per wavetable bank, hence the repeated w.
  plan.asset_counts = {w, s, m, w};
  Tally arrays;
  arrays.add(plan.document);
  arrays.add(plan.layout);
  arrays.list(w, sizeof(SharedAsset<PreparedWavetableBank>));
  arrays.list(s, sizeof(SharedAsset<PreparedSpectralBank>));
  arrays.list(m, sizeof(SharedAsset<PreparedSample>));
  arrays.list(w, sizeof(SharedAsset<PreparedMomentSource>));
  auto total = arrays.result();
  if (!total) return std::unexpected(total.error());
  plan.arrays = *total;
  plan.header = SharedProgram::block_layout();
  // The same tally goes on after plan.arrays was read from it, so the header must be added after
  // that point or it would be counted as part of the arrays.
  arrays.add(plan.header);
  total = arrays.result();
  if (!total) return std::unexpected(total.error());
  plan.total = *total;
  return plan;
}

// Builds the program from a finished plan. Without a reservation nothing is charged; with one, its
// size must equal plan.total exactly, neither more nor less.
std::expected<SharedProgram, CompileError> build_program_storage(
    const ProgramStoragePlan& plan, const ProgramParts& parts, AdmittedAssets assets,
    std::optional<dsp::SynthesisReservation> reservation) {
  std::optional<dsp::SynthesisReservation> header;
  std::optional<dsp::SynthesisReservation> arrays;
  if (reservation) {
    if (!(reservation->size() == plan.total)) invariant_failure("complete Program reservation");
    dsp::ResourceCredit credit(std::move(*reservation));
    // The header's share is cut off first, and what remains has to equal plan.arrays. If total
    // were 140 bytes and the header 40, the arrays would have to be left with 100.
    header = credit.take(plan.header.bytes, plan.header.allocations);
    if (!header)
      return std::unexpected(CompileError::layout(dsp::StorageLayoutError::InvalidShape));
    if (!(credit.remaining() == plan.arrays))
      invariant_failure("complete Program arrays reservation");
    arrays = std::move(credit.reservation());
  }
  Program program;
  program.layout = build_compiled_layout(parts);
  program.document = clone_patch(*parts.patch);
  // The handle lists were sized in the plan from the patch's bank counts, so the admitted lists
  // are compared with those counts before they are copied.
  check_count<void>(plan.asset_counts[0], assets.wavetables.size(), "wavetable bank");
  check_count<void>(plan.asset_counts[1], assets.spectra.size(), "spectral bank");
  check_count<void>(plan.asset_counts[2], assets.samples.size(), "sample");
  check_count<void>(plan.asset_counts[3], assets.moment_sources.size(), "moment source");
  program.wavetables = exact(assets.wavetables);
  program.spectra = exact(assets.spectra);
  program.samples = exact(assets.samples);
  program.moment_sources = exact(assets.moment_sources);
  program.reuse = assets.reuse;
  program.record = parts.record;
  // The arrays' reservation is stored in the program, while the header's goes to the SharedProgram
  // that wraps it.
  program.arrays_reservation = std::move(arrays);
  return SharedProgram(std::move(header), std::move(program));
}

std::expected<dsp::SynthesisReservation, CompileError> reserve_compile_storage(
    const dsp::ResourcePool& pool, StorageSize total) {
  auto reservation = pool.reserve(total.bytes, total.allocations);
  if (!reservation) return std::unexpected(CompileError::of_resource(reservation.error()));
  return std::move(*reservation);
}

// Cuts the assets' share out of the reservation and leaves the rest in the caller's object.
std::expected<dsp::SynthesisReservation, CompileError> split_asset_reservation(
    dsp::SynthesisReservation& reservation, StorageSize assets) {
  dsp::ResourceCredit credit(std::move(reservation));
  std::optional<dsp::SynthesisReservation> part = credit.take(assets.bytes, assets.allocations);
  // The remainder is put back before the result is checked, because the reservation was moved into
  // the credit and the caller's object must be refilled on failure too.
  reservation = std::move(credit.reservation());
  if (!part) return std::unexpected(CompileError::layout(dsp::StorageLayoutError::InvalidShape));
  return std::move(*part);
}

std::expected<SharedProgram, CompileError> compile_patch(const ModularPatch& patch) {
  return compile_patch_with(patch, nullptr, nullptr);
}

// The pool may be null, but the limited branch at the end dereferences it. plan_nodes may
// therefore return LimitedAssets only when it was given a tag, which exists only with a pool.
std::expected<SharedProgram, CompileError> compile_patch_with(const ModularPatch& patch,
                                                              const Program* previous,
                                                              const dsp::ResourcePool* pool,
                                                              const AssetPreparers& preparers) {
  // An older patch is upgraded and compiled by a second call. The upgrade has to reach at least
  // kFirstCurrentSchema, or the recursion would not end.
  if (patch.schema_version < kFirstCurrentSchema) {
    auto upgraded = upgrade_legacy_patch(patch);
    if (!upgraded) return std::unexpected(upgraded.error());
    return compile_patch_with(*upgraded, previous, pool, preparers);
  }
  auto tuning = validate_patch(patch);
  if (!tuning) return std::unexpected(tuning.error());

  std::optional<AssetReuseSource> reuse;
  if (previous != nullptr) reuse = previous->reuse_source();
  std::optional<dsp::ResourceCredit> tag;
  if (pool != nullptr) {
    // Reserving zero bytes and zero allocations yields a credit from this pool before any size is
    // known, for plan_nodes to work with.
    auto empty = pool->reserve(0, 0);
    if (!empty) return std::unexpected(CompileError::of_resource(empty.error()));
    tag.emplace(std::move(*empty));
  }
  auto plan = plan_nodes(patch, reuse ? &*reuse : nullptr, tag ? &*tag : nullptr, preparers);
  if (!plan) return std::unexpected(plan.error());

  ProgramParts parts;
  // parts points at the caller's patch instead of owning a copy, so it must not outlive this call;
  // the program gets its own clone during the build.
  parts.patch = &patch;
  // Only the nodes are moved out; output_slots, output_index and assets are still read from the
  // plan further down.
  parts.nodes = std::move(plan->nodes);
  auto wiring = bind_wiring_and_modulation(patch, parts.nodes);
  if (!wiring) return std::unexpected(wiring.error());
  parts.wiring = std::move(*wiring);

  // Timing works from the source slots of the nodes' cables, so this follows the wiring step.
  const std::vector<TimingNode> timing_input = timing_nodes(parts.nodes);
  auto timing = plan_binding_timing(timing_input, plan->output_slots, plan->output_index);
  if (!timing) return std::unexpected(CompileError{CompileError::Timing{timing.error()}});
  // A plan that is not required is dropped here, so it is neither counted nor copied into the
  // layout.
  if (timing->required) parts.timing = std::move(*timing);

  auto macros = assemble_macros(patch, parts.nodes);
  if (!macros) return std::unexpected(macros.error());
  parts.macros = std::move(*macros);

  std::uint64_t largest_inputs = 0;
  for (const PlannedNode& node : parts.nodes)
    largest_inputs = std::max<std::uint64_t>(largest_inputs, node.inputs.size());
  parts.record = DriverRecord{plan->output_index, plan->output_slots, largest_inputs,
                              std::move(*tuning), estimate_work(patch)};

  // Has to come after nodes, wiring, timing and macros are final, as any list changed later would
  // no longer match its count.
  auto storage = plan_program_storage(parts);
  if (!storage) return std::unexpected(storage.error());

  if (auto* unlimited = std::get_if<UnlimitedAssets>(&plan->assets))
    return build_program_storage(*storage, parts, std::move(*unlimited), std::nullopt);

  LimitedAssets& limited = std::get<LimitedAssets>(plan->assets);
  // Assets and program are reserved together, so a pool too small for both refuses before any
  // asset claim is admitted. With 100 bytes of assets and 40 of program, 140 are reserved, 100 are
  // split off, and the 40 left equal the plan.total that build_program_storage demands.
  auto total = dsp::add_sizes(limited.total, storage->total);
  if (!total)
    return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
  auto reservation = reserve_compile_storage(*pool, *total);
  if (!reservation) return std::unexpected(reservation.error());
  auto asset_reservation = split_asset_reservation(*reservation, limited.total);
  if (!asset_reservation) return std::unexpected(asset_reservation.error());
  auto admitted = admit_asset_claims(std::move(limited), std::move(*asset_reservation), preparers);
  if (!admitted) return std::unexpected(admitted.error());
  return build_program_storage(*storage, parts, std::move(*admitted), std::move(*reservation));
}

}  // namespace synth

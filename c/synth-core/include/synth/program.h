#pragma once
// The compiled modular program and the compile driver. `compile_patch_with` runs every
// stage in order (legacy upgrade, validation, node plan, wiring, timing, work estimate,
// macro assembly, storage plan, reservation, asset admission, program build) and returns
// one immutable, shared `Program` or the first stage's error. Under a pool the program's
// whole storage is planned first, reserved once and consumed exactly: the document copy,
// the compiled layout and the asset lists hold exactly the planned bytes and allocations.
// [worker]; the Program is read-only afterwards and may be shared with any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/memory/shared.h"
#include "synth/asset_plan.h"
#include "synth/binding_timing.h"
#include "synth/compile_error.h"
#include "synth/modular_patch.h"
#include "synth/node_plan.h"
#include "synth/parameter_value_list.h"
#include "synth/tuning_table.h"
#include "synth/wiring.h"
#include "synth/work_estimate.h"

namespace synth {

inline constexpr std::size_t kMaximumMacroRoutes = 512;
inline constexpr std::size_t kMaximumMacroNameBytes = 64;

// --- macro assembly --------------------------------------------------------------------

struct PlannedMacroRoute {
  MappingValue depth{1.0f};
  std::uint64_t node_index = 0;       // in the node plan
  std::uint64_t parameter_index = 0;  // catalog row of the target
};

struct PlannedMacro {
  std::vector<PlannedMacroRoute> routes;  // by node, parameter, then depth
  MappingValue value{0.0f};
  std::uint64_t index = 0;  // position in the id-sorted list
  std::uint32_t id = 0;
};

// The patch's macros checked against the node plan, sorted by id.
std::expected<std::vector<PlannedMacro>, CompileError> assemble_macros(
    const ModularPatch& patch, const std::vector<PlannedNode>& nodes);

// --- work estimate ---------------------------------------------------------------------

void add_patch_work(const ModularPatch& patch, WorkEstimate& estimate);
void add_node_work(const ModularPatchNode& node, WorkEstimate& estimate);
// The start, then the patch's contribution, then each node's in patch order.
WorkEstimate estimate_work(const ModularPatch& patch);

// --- the program -------------------------------------------------------------------------

struct DriverRecord {
  std::uint64_t output_index = 0;
  std::uint64_t output_slots = 0;
  std::uint64_t largest_input_count = 0;
  PreparedTuning tuning;
  WorkEstimate work;
};

struct ExecutableInput {
  std::vector<PlannedConnection> connections;
  std::uint8_t unconnected = 0;
  std::uint8_t fallback_input = 0;
};

struct ExecutableNode {
  NodeId id;
  NodeKind kind;
  std::uint32_t stochastic_origin = 0;
  bool asset_bound = false;
  std::uint64_t asset_index = 0;
  PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;
  ClockLaw clock_law = ClockLaw::Ordinary;
  std::uint8_t source_filter = 0;
  bool accurate_lfo_phase = false;
  bool binary64_signals = false;
  bool binary64_parameters = false;
  bool accurate_adsr = false;
  bool binary64_filter = false;
  bool binary64_function = false;
  bool binary64_fm = false;
  bool clock_connected = false;
  bool trigonometric_outputs_used = false;
  // A unison node's per-oscillator outputs: widened into the graph's lanes unless the
  // compiler found no cable or route reading them.
  bool oscillator_outputs_used = true;
  std::uint64_t first_output = 0;
  std::uint64_t output_count = 0;
  ParameterValueList parameters;
  std::vector<ExecutableInput> inputs;
  PlannedModulation modulation;
};

struct ExecutableMacro {
  std::vector<PlannedMacroRoute> routes;
  MappingValue value{0.0f};
  std::uint64_t slot = 0;
  std::uint32_t id = 0;
};

struct CompiledLayout {
  std::vector<ExecutableNode> nodes;  // ascending NodeId
  std::vector<std::uint64_t> order;
  std::vector<std::uint64_t> unit_delays;
  std::vector<ExecutableMacro> macros;
  std::optional<TimingPlan> timing;
};

struct Program {
  ModularPatch document;
  CompiledLayout layout;
  DriverRecord record;
  std::vector<SharedAsset<PreparedWavetableBank>> wavetables;
  std::vector<SharedAsset<PreparedSpectralBank>> spectra;
  std::vector<SharedAsset<PreparedSample>> samples;
  std::vector<SharedAsset<PreparedMomentSource>> moment_sources;  // null: none
  bool reuse = true;
  // Pays for everything the record owns; the block's own reservation pays for the record.
  std::optional<dsp::SynthesisReservation> arrays_reservation;

  // (node index, parameter slot) of a node's parameter, or nothing. [any thread]
  std::optional<std::pair<std::uint64_t, std::uint64_t>> find_parameter(
      const ParameterAddress& key) const noexcept;
  // What a later compile may share: this program's banks and their definitions.
  AssetReuseSource reuse_source() const;
};

using SharedProgram = dsp::SharedBacking<Program>;

// The value at slot 5 in the list's own precision; a shorter list is a broken invariant.
ParameterValue sixth_value(const ParameterValueList& values);

// --- storage plan and build --------------------------------------------------------------

// What the document copy allocates: every list and text of the patch at its length.
std::expected<dsp::StorageSize, CompileError> plan_document_storage(const ModularPatch& patch);

struct ProgramStoragePlan {
  dsp::StorageSize document;
  dsp::StorageSize layout;
  std::array<std::uint64_t, 4> asset_counts{};  // wavetables, spectra, samples, moment sources
  dsp::StorageSize arrays;
  dsp::StorageSize header;
  dsp::StorageSize total;
};

// Everything the build reads, in the order the driver made it.
struct ProgramParts {
  const ModularPatch* patch = nullptr;
  std::vector<PlannedNode> nodes;
  WiringResult wiring;
  std::vector<PlannedMacro> macros;
  std::optional<TimingPlan> timing;
  DriverRecord record;
};

std::expected<ProgramStoragePlan, CompileError> plan_program_storage(const ProgramParts& parts);

// A given reservation must be exactly the plan's total ("complete Program reservation");
// without one nothing is checked and none is held. The asset lists must have the planned
// counts.
std::expected<SharedProgram, CompileError> build_program_storage(
    const ProgramStoragePlan& plan, const ProgramParts& parts, AdmittedAssets assets,
    std::optional<dsp::SynthesisReservation> reservation);

// --- the driver -----------------------------------------------------------------------

// The whole compile storage from the pool: Layout or LimitExceeded, the pool unchanged.
std::expected<dsp::SynthesisReservation, CompileError> reserve_compile_storage(
    const dsp::ResourcePool& pool, dsp::StorageSize total);
// The asset part carved out of the compile reservation.
std::expected<dsp::SynthesisReservation, CompileError> split_asset_reservation(
    dsp::SynthesisReservation& reservation, dsp::StorageSize assets);

std::expected<SharedProgram, CompileError> compile_patch(const ModularPatch& patch);
// With a pool every prepared bank and the program are paid for from it, and only banks
// prepared under the same pool are reused from `previous`.
std::expected<SharedProgram, CompileError> compile_patch_with(
    const ModularPatch& patch, const Program* previous, const dsp::ResourcePool* pool,
    const AssetPreparers& preparers = AssetPreparers::standard());

}  // namespace synth

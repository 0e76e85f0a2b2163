/*
 * Works out, before the resources are built, how many bytes and allocations a program needs and
 * what each resource will be built from. plan_host adds up the token, shared tables, wavetable
 * mixtures and grain windows in resources.total, then adds the host's own storage to plan.total
 * alone. PreparedResources::build later takes a credit that must equal resources.total and spends
 * it down to zero, so a charge added or dropped here needs the matching change there. A size
 * overflow or too many nodes or banks comes back as a CompileError, while broken program data is
 * an invariant failure.
 */
#include <cmath>
#include <string>

#include "dsp/memory/storage_copy.h"
#include "synth/host_plan.h"
#include "synth/numeric.h"
#include "synth/voice_bank.h"
#include "synth/wavetable/mips.h"
#include "synth/wavetable/mixture.h"

namespace synth {
namespace {

using dsp::StorageSize;

constexpr std::size_t kGranularParameterCount = 27;

// Leaves total untouched when the sum overflows, so a caller can return the error without undoing
// anything.
std::expected<void, CompileError> add(StorageSize& total, StorageSize part) {
  auto sum = dsp::add_sizes(total, part);
  if (!sum) return std::unexpected(CompileError::layout(dsp::StorageLayoutError::CapacityOverflow));
  total = *sum;
  return {};
}

CompileError invalid_shape() {
  return CompileError::layout(dsp::StorageLayoutError::InvalidShape);
}

// Keeps the width the list was stored in: a double list yields a double, a float list a float. An
// index past the end is an invariant failure, not a default value.
ParameterValue value_at(const ParameterValueList& list, std::size_t i) {
  if (const auto* wide = std::get_if<std::vector<double>>(&list.values)) {
    if (i >= wide->size()) invariant_failure("host plan: a granular node without its values");
    return {(*wide)[i]};
  }
  const auto& narrow = std::get<std::vector<float>>(list.values);
  if (i >= narrow.size()) invariant_failure("host plan: a granular node without its values");
  return {narrow[i]};
}

float as_float(const ParameterValue& v) {
  if (const double* d = std::get_if<double>(&v.value)) return static_cast<float>(*d);
  return std::get<float>(v.value);
}

}  // namespace

BaseBlockLayouts BaseBlockLayouts::standard() noexcept {
  return {dsp::SharedBacking<ResourceToken>::block_layout(),
          dsp::SharedBacking<ReconstructionTables>::block_layout(),
          dsp::SharedBacking<GeneratorReturnPlan>::block_layout(),
          dsp::SharedBacking<PrefilterKernel>::block_layout()};
}

// The document's mapping width decides the width of the whole array. Slots that no macro names
// stay zero, and if two macros name one slot the later one wins.
MacroValues initial_macro_values(const Program& program) {
  if (program.document.binary64_mappings) {
    std::array<double, kMacroSlots> values{};
    for (const ExecutableMacro& macro : program.layout.macros) {
      if (macro.slot >= kMacroSlots) invariant_failure("initial macro values: slot above 7");
      // Widening a float to double loses nothing, so both widths are accepted here. The float
      // branch below rejects a double because storing it could round.
      const double* d = std::get_if<double>(&macro.value.value);
      values[macro.slot] = d ? *d : static_cast<double>(std::get<float>(macro.value.value));
    }
    return MacroValues{values};
  }
  std::array<float, kMacroSlots> values{};
  for (const ExecutableMacro& macro : program.layout.macros) {
    if (macro.slot >= kMacroSlots) invariant_failure("initial macro values: slot above 7");
    const float* f = std::get_if<float>(&macro.value.value);
    if (f == nullptr)
      invariant_failure("initial macro values: a binary64 macro value under binary32 mappings");
    values[macro.slot] = *f;
  }
  return MacroValues{values};
}

// The rate after oversampling: 48000 with a factor of 4 gives 192000.
float internal_sample_rate(float sample_rate, RenderQuality quality) noexcept {
  return sample_rate * static_cast<float>(oversampling_factor(quality));
}

// Plans one slot per node index. Equal specs share a single window through an alias, and distinct
// ones draw on a common budget in node order, so reordering nodes can change which windows get
// shortened.
std::expected<GrainWindowSlots, CompileError> plan_grain_windows(
    std::span<const std::optional<GrainWindowSpec>> specs) {
  if (specs.size() > kHostNodeSlots) return std::unexpected(invalid_shape());
  GrainWindowSlots out;
  std::uint64_t budget = kGrainWindowValueBudget;
  const StorageSize block = dsp::SharedBacking<PreparedGrainWindow>::block_layout();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (!specs[i]) continue;
    std::optional<std::size_t> earlier;
    // Stops at the first equal spec, which is the one that was planned itself, so aliases do not
    // chain. If that slot got no values, the alias leads to the same empty window.
    for (std::size_t j = 0; j < i && !earlier; ++j)
      if (specs[j] && *specs[j] == *specs[i]) earlier = j;
    if (earlier) {
      out.slots[i] = GrainWindowAlias{*earlier};
      continue;
    }
    // Hands out what is left of the budget. With 100 values left, requests of 70, 50 and 10 get
    // 70, 30 and 0.
    const std::uint64_t count = std::min({specs[i]->requested, budget, kGrainWindowValueBudget});
    // A zero request or a spent budget leaves the slot empty and charges nothing.
    if (count == 0) continue;
    GrainWindowSlotPlan slot;
    slot.value_count = count;
    // Eight bytes per value, held in one allocation: 1000 values cost 8000 bytes.
    slot.bytes = count * 8;
    slot.block = block;
    slot.values = {slot.bytes, 1};
    // The slot total is block plus values; prepare_grain_window takes this total and splits it
    // back into the same two parts.
    slot.total = slot.block;
    if (auto r = add(slot.total, slot.values); !r) return std::unexpected(r.error());
    slot.spec = *specs[i];
    if (auto r = add(out.total, slot.total); !r) return std::unexpected(r.error());
    out.value_bytes += slot.bytes;
    budget -= count;
    out.slots[i] = slot;
  }
  return out;
}

// Evaluates all the granular parameters as they stand under the given macro values, so the window
// is sized for the macros' initial state when plan_host calls it.
std::optional<GrainWindowSpec> grain_window_spec(const Program& program, const MacroValues& macros,
                                                 float internal_rate, std::uint64_t node) {
  const ExecutableNode& record = program.layout.nodes.at(node);
  std::array<float, kGranularParameterCount> values{};
  for (std::size_t slot = 0; slot < kGranularParameterCount; ++slot)
    values[slot] = as_float(ControlLaw::effective_value(program, value_at(record.parameters, slot),
                                                        macros, internal_rate, node, slot));
  return window_spec_for(static_cast<double>(internal_rate), record.kind.size, values);
}

namespace {

// The definition of wavetable bank j when a moment-law wavetable node reads it.
const WavetableBank* moment_bank_definition(const Program& program, std::size_t j) {
  // The index j runs over the document's banks in step with program.wavetables. Null means j is
  // out of range or no Moment20 wavetable node reads the bank, and then no mixture is prepared for
  // it.
  if (j >= program.document.wavetable_banks.size()) return nullptr;
  const WavetableBank& bank = program.document.wavetable_banks[j];
  for (const ModularPatchNode& node : program.document.nodes)
    if (node.kind.code == NodeKindCode::Wavetable && node.kind.asset == bank.id &&
        node.phase_source_law == PhaseSourceLaw::Moment20)
      return &bank;
  return nullptr;
}

// A program compiled without a credit holds no moment sources: their mixtures are
// prepared here, unaccounted as the program itself. Null when the preparation fails.
std::shared_ptr<const WavetableMixture> unaccounted_mixture(const WavetableBank& bank) {
  auto prepared = AssetPreparers::standard().moment(bank, std::nullopt);
  return prepared && *prepared ? (*prepared)->mixture : nullptr;
}

}  // namespace

// The order matters: macros and internal rate come first because the grain window specs depend on
// both, and host storage comes last so that it stays out of resources.total.
std::expected<HostPlan, CompileError> plan_host(const Program& program, float sample_rate,
                                                StorageSize host_storage,
                                                const BaseBlockLayouts& blocks) {
  HostPlan plan;
  plan.macros = initial_macro_values(program);
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  // Checked before any slot is written, since mixtures and windows are indexed by bank and node
  // below.
  if (nodes.size() > kHostNodeSlots || program.wavetables.size() > kHostWavetableSlots)
    return std::unexpected(invalid_shape());
  ResourcePlan& resources = plan.resources;
  // The plan keeps only the address, so the program must outlive it; PreparedResources::build
  // reads through this pointer.
  resources.program = &program;
  resources.internal_rate = internal_sample_rate(sample_rate, program.document.render_quality);
  StorageSize& total = resources.total;

  if (auto r = add(total, blocks.token); !r) return std::unexpected(r.error());
  for (const ExecutableNode& node : nodes) {
    // One node with a law other than LegacyPoint is enough to need the tables. Moment20 sets both
    // flags, so prefilter kernels never come without reconstruction tables.
    resources.reconstruction_tables |= node.phase_source_law != PhaseSourceLaw::LegacyPoint;
    resources.prefilter_kernels |= node.phase_source_law == PhaseSourceLaw::Moment20;
  }
  if (resources.reconstruction_tables) {
    // One flag pays for two blocks, because build makes the generator return plan together with
    // the tables.
    if (auto r = add(total, blocks.reconstruction_tables); !r) return std::unexpected(r.error());
    if (auto r = add(total, blocks.generator_return); !r) return std::unexpected(r.error());
  }
  if (resources.prefilter_kernels)
    if (auto r = add(total, blocks.prefilter_kernels); !r) return std::unexpected(r.error());

  // Reconstruction runs at 32 times the internal rate: 48000 gives 1536000.
  const double rate = 32.0 * static_cast<double>(resources.internal_rate);
  for (std::size_t j = 0; j < program.wavetables.size(); ++j) {
    const SharedAsset<PreparedWavetableBank>& bank = program.wavetables[j];
    // A null bank keeps its default entry, for which build emits an empty mixture.
    if (!bank) continue;
    // Written as a negated test so that NaN, infinity, zero and negative rates all end here. The
    // codes are 0 for the rate, 1 for the float environment and 2 for a failed mixture
    // preparation; none of them is charged.
    if (!(std::isfinite(rate) && rate > 0.0)) {
      resources.mixtures[j] = NoReconstruction{0};
      continue;
    }
    if (!default_float_environment()) {
      resources.mixtures[j] = NoReconstruction{1};
      continue;
    }
    std::shared_ptr<const WavetableMixture> mixture;
    // A source already held by the program is reused. Otherwise a mixture is prepared only if a
    // Moment20 node reads the bank; other banks go on with a null mixture and are charged for rows
    // alone.
    if (j < program.moment_sources.size() && program.moment_sources[j])
      mixture = program.moment_sources[j]->mixture;
    else if (const WavetableBank* definition = moment_bank_definition(program, j)) {
      mixture = unaccounted_mixture(*definition);
      if (!mixture) {
        resources.mixtures[j] = NoReconstruction{2};
        continue;
      }
    }
    MixturePlanData data;
    data.bank = bank;
    data.mixture = std::move(mixture);
    data.reconstruction_rate = rate;
    data.levels = bank->levels.size();
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(data.levels, std::uint64_t{sizeof(MixtureRow)}, &bytes))
      invariant_failure("validated template has addressable mip geometry");
    // No levels means no bytes and no allocation. build_mixture compares its reservation with this
    // same rule.
    data.data = {bytes, data.levels == 0 ? 0u : 1u};
    if (auto r = add(total, data.data); !r) return std::unexpected(r.error());
    if (data.mixture) {
      data.mixture_levels = data.mixture->items().levels.size();
      if (data.mixture_levels > kMaximumMixtureLevels)
        invariant_failure("validated template has addressable mip geometry");
      // The level count is bounded just above, before this unchecked product.
      const std::uint64_t band_bytes = data.mixture_levels * sizeof(MixtureBand);
      data.bands = {band_bytes, band_bytes == 0 ? 0u : 1u};
      if (auto r = add(total, data.bands); !r) return std::unexpected(r.error());
    }
    if (auto r = add(total, dsp::SharedBacking<MixturePlanBlock>::block_layout()); !r)
      return std::unexpected(r.error());
    resources.mixtures[j] = std::move(data);
  }

  // One entry per node, empty for non-granular ones, so that a window alias index is also a node
  // index.
  std::vector<std::optional<GrainWindowSpec>> specs(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].kind.code == NodeKindCode::Granular)
      specs[i] = grain_window_spec(program, plan.macros, resources.internal_rate, i);
  auto windows = plan_grain_windows(specs);
  if (!windows) return std::unexpected(windows.error());
  resources.windows = std::move(*windows);
  if (auto r = add(total, resources.windows.total); !r) return std::unexpected(r.error());

  // Splits the two totals: with resources at 1000 bytes in 3 allocations and host storage at 200
  // bytes in 1, plan.total becomes 1200 in 4 while resources.total stays at 1000 in 3.
  plan.total = total;
  if (auto r = add(plan.total, host_storage); !r) return std::unexpected(r.error());
  return plan;
}

}  // namespace synth

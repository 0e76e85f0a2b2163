/*
 * Builds the resources that plan_host planned and pays for each block with a share of one credit.
 * PreparedResources::build checks that the credit equals the plan's total, makes tables, mixtures,
 * comb layouts, windows and the token, and requires that nothing is left over. Under an unlimited
 * credit the same path runs without reservations. Reservations are stored beside the memory they
 * pay for, so both are released together. node_state_seed stands apart and serves the voice node
 * setup.
 */
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/cpu_features.h"
#include "synth/grain_cloud.h"
#include "synth/numeric.h"
#include "synth/prepared_resources.h"
#include "synth/wavetable/mips.h"

namespace synth {
namespace {

using dsp::StorageSize;

// 4096-sample frames give 11 levels.
constexpr std::size_t kMaximumMipLevels = 16;

std::string pair_text(StorageSize s) {
  return "(" + std::to_string(s.bytes) + ", " + std::to_string(s.allocations) + ")";
}

// A share of the credit under a pool; none without one.
std::optional<dsp::SynthesisReservation> take(dsp::ResourceCredit& credit, StorageSize size,
                                              const char* text) {
  if (!credit.limited()) return std::nullopt;
  auto part = credit.take(size.bytes, size.allocations);
  // The plan has already charged for this share, so a refusal means plan and build disagree; that
  // is an invariant failure, not an error to return.
  if (!part) invariant_failure(text);
  return part;
}

// Compares a length recorded in the consumed layout with the length it must match now, and names
// both numbers when they differ.
void check_length(const char* what, std::uint64_t planned, std::uint64_t actual) {
  if (planned != actual)
    invariant_failure(std::string("consumed resource layout: ") + what + " " +
                      std::to_string(planned) + " planned, " + std::to_string(actual) +
                      " in the program");
}

// A table in its own shared block, paid for by its exact share of the credit.
template <class Table>
dsp::SharedBacking<Table> table_block(dsp::ResourceCredit& credit, Table table) {
  // Takes the same block_layout() that BaseBlockLayouts::standard quotes for the plan; a different
  // size here would leave a remainder or overdraw the credit.
  auto reservation = take(credit, dsp::SharedBacking<Table>::block_layout(),
                          "consumed resource layout split");
  return dsp::SharedBacking<Table>(std::move(reservation), std::move(table));
}

// Returns either a shared block or a NoReconstruction code. All shares are taken before anything
// can fail, so even an early return has drawn the full charge and the zero-remainder check at the
// end of build still holds.
PreparedMixture build_mixture(const MixturePlanData& entry, dsp::ResourceCredit& credit) {
  auto block = take(credit, dsp::SharedBacking<MixturePlanBlock>::block_layout(),
                    "consumed resource layout split");
  auto data = take(credit, entry.data, "consumed resource layout split");
  auto bands =
      entry.mixture ? take(credit, entry.bands, "consumed resource layout split") : std::nullopt;
  // The level counts stay off the heap: the build allocates only what the plan charged.
  std::array<std::uint64_t, kMaximumMipLevels> storage{};
  const std::size_t levels = entry.bank->levels.size();
  // Must come before the copy, which writes into a fixed array of 16 entries.
  if (levels > storage.size()) invariant_failure("validated template has addressable mip geometry");
  for (std::size_t i = 0; i < levels; ++i) storage[i] = entry.bank->levels[i].cutoff;
  const std::span<const std::uint64_t> counts(storage.data(), levels);
  MixturePlanBlock plan;
  plan.sample_rate = entry.reconstruction_rate;
  // Tested only when a reservation exists. For 11 levels it must hold 11 rows' worth of bytes in
  // one allocation.
  if (data &&
      !(data->size() == StorageSize{counts.size() * sizeof(MixtureRow), counts.empty() ? 0u : 1u}))
    invariant_failure("rate binding geometry lease mismatch");
  // The limit is 0.45 of the reconstruction rate: 691200 Hz at 1536000.
  plan.rows = mixture_rows(counts, counts.size(), 0.45 * entry.reconstruction_rate);
  for (const MixtureRow& row : plan.rows) {
    // Negated so that a NaN edge or width is refused as well as a zero, negative or infinite one.
    if (!(std::isfinite(row.lower_hz) && row.lower_hz > 0.0 && std::isfinite(row.width_hz) &&
          row.width_hz > 0.0))
      return NoReconstruction{2};  // both reservations go back with their owners
  }
  // Moved in beside the rows it pays for, so it lasts as long as they do.
  plan.data_reservation = std::move(data);
  if (entry.mixture) {
    auto bound = MixtureRatePlan::bind(entry.mixture, entry.reconstruction_rate,
                                       entry.mixture_levels, entry.bands.bytes, std::move(bands));
    // Uses the same codes as plan_host: 1 for unsupported arithmetic, 2 for the other failures.
    if (!bound)
      return NoReconstruction{bound.error() == MixturePreparationKind::UnsupportedArithmetic
                                  ? std::uint8_t{1}
                                  : std::uint8_t{2}};
    plan.mixture = std::move(*bound);
  }
  return dsp::SharedBacking<MixturePlanBlock>(std::move(block), std::move(plan));
}

}  // namespace

// Mixes voice and node so that equal nodes in different voices start from different seeds. The + 1
// keeps voice 0 from contributing zero, and the final | 1 makes the result odd and so never zero.
// With node seed 0, voice 0 gives 0x9E3779B9 and voice 1 gives 0x3C6EF373 after 32-bit wraparound.
std::uint32_t node_state_seed(std::uint32_t voice_index, std::uint32_t node_seed) noexcept {
  const std::uint32_t a = (voice_index + 1u) * 0x9E3779B9u;
  const std::uint32_t b = node_seed * 0x85EBCA6Bu;
  return (a ^ b) | 1u;
}

dsp::SharedBacking<PreparedGrainWindow> prepare_grain_window(const GrainWindowSlotPlan& slot,
                                                             dsp::ResourceCredit& credit) {
  std::optional<dsp::SynthesisReservation> block;
  std::optional<dsp::SynthesisReservation> values;
  if (credit.limited()) {
    auto total = credit.take(slot.total.bytes, slot.total.allocations);
    if (!total) invariant_failure("grain-window reservation must match plan");
    // The slot's total becomes a small credit of its own, so block and values are split from it
    // without touching the main credit again.
    dsp::ResourceCredit window(std::move(*total));
    block = window.take(slot.block.bytes, slot.block.allocations);
    if (!block) invariant_failure("checked grain-window owner split");
    const StorageSize expected{slot.bytes, slot.bytes == 0 ? 0u : 1u};
    if (!(window.remaining() == expected) || !(slot.values == expected))
      invariant_failure("grain-window reservation must match plan");
    // What remains after the block is exactly the values' share, so it is moved out whole instead
    // of being taken.
    values = std::move(window.reservation());
  }
  const GrainWindowSpec& spec = slot.spec;
  PreparedGrainWindow prepared;
  // Uses the budgeted count, which can be smaller than spec.requested.
  prepared.values = window_values(slot.value_count, spec.points, spec.shape, spec.width, spec.skew,
                                  gaussian_floor(spec.width));
  prepared.values_reservation = std::move(values);
  prepared.spec = spec;
  return dsp::SharedBacking<PreparedGrainWindow>(std::move(block), std::move(prepared));
}

// Consumes part of the plan: the window slots are emptied as they are built, so one plan serves
// one build.
PreparedResources PreparedResources::build(ResourcePlan& plan, const ConsumedLayout& layout,
                                           dsp::ResourceCredit credit) {
  if (plan.program == nullptr) invariant_failure("prepared resources: a plan without a program");
  const Program& program = *plan.program;
  // Equality is required, not merely enough credit, because a surplus would fail the remainder
  // check at the end.
  if (credit.limited() && !(credit.remaining() == plan.total))
    invariant_failure("prepared resources: credit " + pair_text(credit.remaining()) + ", plan " +
                      pair_text(plan.total));
  const std::uint64_t nodes = program.layout.nodes.size();
  check_length("grain windows", layout.windows, nodes);
  // Compared with the window count, which the line above has already matched to the node count.
  check_length("comb layouts", layout.combs, layout.windows);
  check_length("wavetable banks", layout.banks, program.wavetables.size());
  if (nodes > kHostNodeSlots || layout.banks > kHostWavetableSlots)
    invariant_failure("prepared resources: more nodes or banks than the plan holds");

  PreparedResources out;
  // The tables choose their kernel forms from the processor's feature word, once.
  if (plan.reconstruction_tables) {
    out.reconstruction_tables =
        table_block(credit, ReconstructionTables::assemble(base::cpu_features()));
    out.generator_return = table_block(credit, GeneratorReturnPlan::build());
  }
  if (plan.prefilter_kernels)
    out.prefilter_kernels = table_block(credit, PrefilterKernel::build_for(base::cpu_features()));

  out.mixtures.reserve(layout.banks);
  for (std::size_t j = 0; j < layout.banks; ++j) {
    const MixturePlanEntry& entry = plan.mixtures[j];
    // A code set during planning passes through and takes no credit, just as it was not charged.
    if (const auto* code = std::get_if<NoReconstruction>(&entry)) {
      out.mixtures.emplace_back(*code);
    } else if (const auto* data = std::get_if<MixturePlanData>(&entry)) {
      out.mixtures.push_back(build_mixture(*data, credit));
    } else {
      // Keeps mixture j lined up with bank j when the bank is null.
      out.mixtures.emplace_back();
    }
  }

  out.combs = comb_memory::comb_layouts(program, nodes, plan.internal_rate);

  out.windows.resize(nodes);
  for (std::size_t i = 0; i < nodes; ++i) {
    GrainWindowSlot slot = std::exchange(plan.windows.slots[i], std::monostate{});
    if (const auto* alias = std::get_if<GrainWindowAlias>(&slot)) {
      // Windows are filled in node order, so an alias may only point backwards: node 5 can share
      // node 2's window, which exists by then.
      if (alias->node >= i) invariant_failure("grain window alias names a later node");
      out.windows[i] = out.windows[alias->node];
    } else if (const auto* window = std::get_if<GrainWindowSlotPlan>(&slot)) {
      out.windows[i] = prepare_grain_window(*window, credit);
    }
  }

  out.token = dsp::SharedBacking<ResourceToken>(
      take(credit, dsp::SharedBacking<ResourceToken>::block_layout(),
           "consumed resource layout split"),
      ResourceToken{});
  // Anything left means something was planned but not built.
  if (credit.limited() && !(credit.remaining() == StorageSize{}))
    invariant_failure("prepared resources: credit remainder " + pair_text(credit.remaining()));
  // Counts the window values alone, without their shared blocks.
  out.window_bytes = plan.windows.value_bytes;
  out.internal_rate = plan.internal_rate;
  return out;
}

// A twin must have the same counts as the owner, since it receives the owner's vectors as they
// are, indexed by node and bank.
PreparedResources PreparedResources::share(const PreparedResources& owner,
                                           const ConsumedLayout& owner_layout,
                                           const ConsumedLayout& layout) {
  check_length("twin grain windows", layout.windows, owner_layout.windows);
  check_length("twin comb layouts", layout.combs, owner_layout.combs);
  check_length("twin wavetable banks", layout.banks, owner_layout.banks);
  return owner;  // every block is a new reference; comb layouts are values
}

}  // namespace synth

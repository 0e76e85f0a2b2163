// The compile driver and the compiled program: macro assembly, exact program storage
// under a pool, asset admission, order independence, parameter addressing and the work
// estimate.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/memory/resources.h"
#include "patch_builders.h"
#include "synth/program.h"
#include "synth/wavetable/mixture.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_patch::node_of;
using testing_patch::spectrum;
using testing_patch::wavetable;

// Oscillator 1 -> Ladder 2 -> Output 3, a unison of four oscillators (4), a one-partial
// additive (5), a step sequencer (6).
ModularPatch voice_patch() {
  // Nodes 4, 5 and 6 have no cable here. They are extra nodes that single tests use as macro
  // targets, modulation sources or lookup subjects, so changing their kind or size alters the
  // expected numbers further down.
  ModularPatch patch;
  // A string this long does not fit the buffer inside std::string, so copying the document costs a
  // heap block that the exact-storage test must find in the plan.
  patch.name = "a patch name long enough to own a block";
  patch.nodes = {node_of(1, NodeKindCode::Oscillator), node_of(2, NodeKindCode::LadderFilter),
                 node_of(3, NodeKindCode::Output), node_of(4, NodeKindCode::Unison, 4),
                 node_of(5, NodeKindCode::Additive, 1), node_of(6, NodeKindCode::StepSequencer, 1)};
  // This names a node by id, not by position. Ids start at 1 here, so node 3 sits at index 2 of
  // the node list.
  patch.output_node = NodeId{3};
  patch.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}}, Cable{{NodeId{2}, 0}, {NodeId{3}, 0}}};
  return patch;
}

SampleAsset sample(std::uint32_t id) {
  SampleAsset asset;
  asset.id = id;
  asset.points.assign(64, 0.25f);
  return asset;
}

// The slot is not checked against the table, so it must be below the kind's spec count. The
// default size suits kinds without repeated groups; a sized kind such as Unison has an empty table
// at size 0, and indexing it would be out of range.
ParameterKey slot_key(NodeKindCode code, std::size_t slot, std::uint8_t size = 0) {
  return NodeKind{code, size}.parameter_specs()[slot].key;
}

// Success becomes the empty string, so one string comparison covers both the compiling and the
// refused rows of a table.
std::string message_of(const std::expected<SharedProgram, CompileError>& r) {
  return r ? std::string() : std::string(r.error().message());
}

// The held alternative is compared before the numbers, so two lists with equal values but
// different element types count as different.
bool same_value_lists(const ParameterValueList& a, const ParameterValueList& b) {
  if (a.values.index() != b.values.index() || a.size() != b.size()) return false;
  const std::vector<double> x = values_as_f64(a, a.size());
  const std::vector<double> y = values_as_f64(b, b.size());
  // Comparing bit patterns makes 0.0 and -0.0 differ and lets a NaN match an identical NaN,
  // neither of which operator== on doubles would do.
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::bit_cast<std::uint64_t>(x[i]) != std::bit_cast<std::uint64_t>(y[i])) return false;
  return true;
}

// Connections are matched position by position, so the same set in another order is a mismatch.
// The order-independence test relies on this strictness.
bool same_connections(const std::vector<PlannedConnection>& a, const std::vector<PlannedConnection>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].source_slot != b[i].source_slot || !same_mapping(a[i].scale, b[i].scale) ||
        !same_mapping(a[i].offset, b[i].offset))
      return false;
  return true;
}

// The compiled layouts agree in everything the runtime reads.
void expect_same_layout(const CompiledLayout& a, const CompiledLayout& b) {
  // A failed ASSERT leaves this helper but not the test that called it. The size checks come
  // before the loops so that indexing b by a's length stays within bounds.
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (std::size_t n = 0; n < a.nodes.size(); ++n) {
    const ExecutableNode& x = a.nodes[n];
    const ExecutableNode& y = b.nodes[n];
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.first_output, y.first_output);
    EXPECT_EQ(x.clock_law, y.clock_law);
    EXPECT_TRUE(same_value_lists(x.parameters, y.parameters)) << n;
    ASSERT_EQ(x.inputs.size(), y.inputs.size());
    for (std::size_t p = 0; p < x.inputs.size(); ++p)
      EXPECT_TRUE(same_connections(x.inputs[p].connections, y.inputs[p].connections)) << n << ":" << p;
    ASSERT_EQ(x.modulation.expressions.size(), y.modulation.expressions.size());
    for (std::size_t e = 0; e < x.modulation.expressions.size(); ++e)
      EXPECT_TRUE(same_connections(x.modulation.expressions[e].terms, y.modulation.expressions[e].terms));
    EXPECT_EQ(x.modulation.sparse, y.modulation.sparse);
    EXPECT_EQ(x.modulation.dense, y.modulation.dense);
  }
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(a.unit_delays, b.unit_delays);
  ASSERT_EQ(a.macros.size(), b.macros.size());
  for (std::size_t m = 0; m < a.macros.size(); ++m) {
    EXPECT_EQ(a.macros[m].id, b.macros[m].id);
    EXPECT_EQ(a.macros[m].routes.size(), b.macros[m].routes.size());
  }
}

// One table row: edit is applied to a fresh voice_patch, and message must equal the whole error
// text, not just a part of it.
struct Case {
  const char* what;
  std::function<void(ModularPatch&)> edit;
  const char* message;  // empty: compiles
};

TEST(CompileDriver, StagesReportTheirFirstFailure) {
  // Builds a macro whose routes are identical copies, which lets a row reach a route count without
  // inventing targets. Repeated targets are accepted, as the 512-route row compiles.
  auto macro = [](std::uint32_t id, std::size_t routes, MappingValue depth = {0.5f},
                  ParameterAddress target = {NodeId{1}, {ParameterKeyCode::Level, 0}}) {
    return PatchMacro{"m", std::vector<MacroRoute>(routes, MacroRoute{depth, target}), {0.0f}, id};
  };
  const Case cases[] = {
      {"plain", [](ModularPatch&) {}, ""},
      {"feedback through a unit delay",
       [](ModularPatch& p) {
         // The loop runs 2 -> 7 -> 1 -> 2. It passes through the UnitDelay, which is what
         // separates this row from the next one, where node 2 feeds node 1 directly.
         p.nodes.push_back(node_of(7, NodeKindCode::UnitDelay));
         p.cables.push_back(Cable{{NodeId{2}, 0}, {NodeId{7}, 0}});
         p.cables.push_back(Cable{{NodeId{7}, 0}, {NodeId{1}, 0}});
       },
       ""},
      {"feedback without one",
       [](ModularPatch& p) { p.cables.push_back(Cable{{NodeId{2}, 0}, {NodeId{1}, 0}}); },
       "zero-delay feedback; insert UnitDelay in every feedback cycle"},
      {"8 x 64 macro routes",
       [&](ModularPatch& p) {
         // 8 * 64 = 512 routes, exactly the permitted total, so the limit is inclusive.
         for (std::uint32_t i = 0; i < 8; ++i) p.macros.push_back(macro(i, 64));
       },
       ""},
      {"one macro route more",
       [&](ModularPatch& p) {
         // Seven macros with 64 routes and one with 65 make 448 + 65 = 513, the smallest total
         // that is refused.
         for (std::uint32_t i = 0; i < 8; ++i) p.macros.push_back(macro(i, i == 5 ? 65 : 64));
       },
       "at most 512 macro routes in total"},
      {"repeated macro id",
       [&](ModularPatch& p) { p.macros = {macro(3, 1), macro(3, 1)}; }, "invalid or duplicate macro 3"},
      {"65-byte macro name",
       [&](ModularPatch& p) {
         // The id is valid and unique, so the name length alone causes the refusal. Name and id
         // problems share one message.
         p.macros = {macro(3, 1)};
         p.macros[0].name.assign(65, 'n');
       },
       "invalid or duplicate macro 3"},
      {"64-byte macro name",
       [&](ModularPatch& p) {
         p.macros = {macro(3, 1)};
         p.macros[0].name.assign(64, 'n');
       },
       ""},
      {"unison phase target",
       [&](ModularPatch& p) {
         // Node 4 has four oscillators, so index 3 is its last phase and the target does exist.
         // The refusal comes from the kind of parameter, not from a failed lookup.
         p.macros = {macro(0, 1, {0.5f}, {NodeId{4}, {ParameterKeyCode::UnisonPhase, 3}})};
       },
       "note-start phase cannot be a continuous macro target"},
      {"stepped target",
       [&](ModularPatch& p) {
         // The depth is the same 0.5 that accepted rows use, which leaves the target as the cause
         // of this message.
         p.macros = {macro(0, 1, {0.5f}, {NodeId{1}, {ParameterKeyCode::Retrigger, 0}})};
       },
       "macro depth must be finite, bounded and target a continuous parameter"},
      {"missing macro node",
       [&](ModularPatch& p) { p.macros = {macro(0, 1, {0.5f}, {NodeId{40}, {ParameterKeyCode::Level, 0}})}; },
       "invalid macro target ParameterKey { node: NodeId(40), parameter: Level }"},
  };
  // Each row starts from a new patch, so one row's edits cannot reach the next.
  for (const Case& c : cases) {
    ModularPatch patch = voice_patch();
    c.edit(patch);
    EXPECT_EQ(message_of(compile_patch(patch)), c.message) << c.what;
  }
}

TEST(CompileDriver, MacrosAreIndexedByIdentity) {
  ModularPatch patch = voice_patch();
  // The ids arrive as 5, 1, 3 and must come out as 1, 3, 5. The macros carry no routes, which is
  // allowed.
  for (std::uint32_t id : {5u, 1u, 3u}) patch.macros.push_back(PatchMacro{"m", {}, {0.0f}, id});
  const auto program = compile_patch(patch);
  ASSERT_TRUE(program) << debug_text(program.error());
  const auto& macros = (*program)->layout.macros;
  ASSERT_EQ(macros.size(), 3u);
  EXPECT_EQ(macros[0].id, 1u);
  EXPECT_EQ(macros[1].id, 3u);
  EXPECT_EQ(macros[2].id, 5u);
  // The slot is the position after sorting: id 5 came first in the patch but ends up in slot 2.
  EXPECT_EQ(macros[2].slot, 2u);
}

TEST(CompileDriver, PatchOrderAndLegacySchemaDoNotChangeTheProgram) {
  ModularPatch forward = voice_patch();
  // This is a second cable into input 0 of node 2. Two connections must meet in one input, or
  // reversing the cable list could not change that input's connection order.
  forward.cables.push_back(Cable{{NodeId{4}, 0}, {NodeId{2}, 0}, {0.5f}});
  // Both routes end on the same parameter for the same reason, and their different depths make a
  // swapped pair visible to the comparison.
  forward.modulation_routes = {
      ModulationRoute{{NodeId{4}, 0}, {NodeId{2}, slot_key(NodeKindCode::LadderFilter, 0)}, {0.25f}},
      ModulationRoute{{NodeId{1}, 0}, {NodeId{2}, slot_key(NodeKindCode::LadderFilter, 0)}, {0.5f}}};
  ModularPatch backward = forward;
  std::reverse(backward.cables.begin(), backward.cables.end());
  std::reverse(backward.modulation_routes.begin(), backward.modulation_routes.end());
  const auto a = compile_patch(forward);
  const auto b = compile_patch(backward);
  ASSERT_TRUE(a && b);
  expect_same_layout((*a)->layout, (*b)->layout);

  ModularPatch legacy = voice_patch();
  legacy.schema_version = 20;
  legacy.nodes.pop_back();  // no step sequencer: schema 20 knows it, the additive contour ports too
  // The copy is taken after the sequencer is removed, so the two patches differ in schema_version
  // and nothing else.
  ModularPatch current = legacy;
  current.schema_version = 27;
  const auto old_program = compile_patch(legacy);
  const auto new_program = compile_patch(current);
  ASSERT_TRUE(old_program) << debug_text(old_program.error());
  ASSERT_TRUE(new_program);
  expect_same_layout((*old_program)->layout, (*new_program)->layout);
  // The stored document carries the upgraded version, not the 20 that was passed in.
  EXPECT_EQ((*old_program)->document.schema_version, 27u);
  EXPECT_EQ((*old_program)->record.work, (*new_program)->record.work);
}

TEST(ProgramStorage, AProgramUnderAPoolHoldsExactlyItsPlan) {
  ModularPatch patch = voice_patch();
  patch.wavetable_banks = {wavetable(1), wavetable(2)};
  patch.spectral_banks = {spectrum(3, 2, 4)};
  patch.sample_banks = {sample(9)};
  patch.macros = {PatchMacro{"a macro name of some length", {MacroRoute{{0.5f}, {NodeId{1}, {ParameterKeyCode::Level, 0}}}}, {0.0f}, 0}};
  patch.modulation_routes = {
      ModulationRoute{{NodeId{1}, 0}, {NodeId{2}, slot_key(NodeKindCode::LadderFilter, 0)}}};
  patch.nodes.push_back(node_of(7, NodeKindCode::Wavetable));
  // The asset field holds a bank id: 2 selects the second wavetable, at index 1.
  patch.nodes.back().kind.asset = 2;

  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  {
    // The inner block ends the program's life before the pool is checked again. While it lives,
    // the reservation it owns keeps the pool's count above zero.
    const auto program = compile_patch_with(patch, nullptr, &pool);
    ASSERT_TRUE(program) << debug_text(program.error());
    EXPECT_FALSE(pool.reserved() == dsp::StorageSize{});
    EXPECT_TRUE((*program)->arrays_reservation.has_value());
  }
  EXPECT_EQ(pool.reserved(), dsp::StorageSize{});  // dropping the program returns it all

  // The build alone, measured: every planned byte and allocation, nothing more.
  auto plan = plan_nodes(patch, nullptr, nullptr, AssetPreparers::standard());
  ASSERT_TRUE(plan);
  ProgramParts parts;
  // ProgramParts keeps a pointer to the local patch, so the patch has to outlive the planning and
  // build steps below.
  parts.patch = &patch;
  // From here the compile steps run by hand, and their order matters: wiring and macros are
  // resolved against the planned nodes, and the storage plan needs all three in place.
  parts.nodes = std::move(plan->nodes);
  parts.wiring = *bind_wiring_and_modulation(patch, parts.nodes);
  parts.macros = *assemble_macros(patch, parts.nodes);
  const auto storage = plan_program_storage(parts);
  ASSERT_TRUE(storage);
  // The counts follow the banks above: two wavetables, one spectrum, one sample. The fourth equals
  // the number of wavetable banks, as does the size of the moment_sources list in the moment test,
  // where unused places are null.
  EXPECT_EQ(storage->asset_counts, (std::array<std::uint64_t, 4>{2, 1, 1, 2}));
  const std::uint64_t references = sizeof(SharedAsset<PreparedWavetableBank>);
  // Taking away the document and layout shares leaves just the reference lists: 2 + 1 + 1 + 2 = 6
  // references.
  EXPECT_EQ(storage->arrays.bytes - storage->document.bytes - storage->layout.bytes,
            (2 * 2 + 1 + 1) * references);  // two lists of two references, one of each other
  // One block for each of the four lists, however many references it holds.
  EXPECT_EQ(storage->arrays.allocations - storage->document.allocations - storage->layout.allocations, 4u);
  // With null passed for the optional arguments of plan_nodes, the plan holds the UnlimitedAssets
  // alternative; std::get throws if it holds another one.
  AdmittedAssets assets = std::get<UnlimitedAssets>(std::move(plan->assets));
  auto reservation = pool.reserve(storage->total.bytes, storage->total.allocations);
  ASSERT_TRUE(reservation);
  // Counting starts after the plan, the assets and the reservation exist, so their allocations
  // stay out of the measurement.
  testing_support::AllocationCounter counter;
  auto program = build_program_storage(*storage, parts, std::move(assets), std::move(*reservation));
  // Both totals are read and the counter paused before the next assertions, which may allocate by
  // themselves and would spoil the exact comparison.
  const std::size_t bytes = counter.requested_bytes();
  const std::size_t allocations = counter.allocations();
  counter.pause();
  ASSERT_TRUE(program);
  EXPECT_EQ(bytes, storage->total.bytes);
  EXPECT_EQ(allocations, storage->total.allocations);
  // The program is still alive and took over the reservation, so the pool must show the planned
  // total and no remainder from the earlier compile.
  EXPECT_EQ(pool.reserved(), storage->total);
}

TEST(ProgramStorage, UnlimitedBuildsHoldNoReservationAndPoolLimitsAreErrors) {
  const auto program = compile_patch(voice_patch());
  ASSERT_TRUE(program);
  EXPECT_FALSE((*program)->arrays_reservation.has_value());

  dsp::ResourcePool tiny(dsp::ResourceLimits{64, 1});
  const auto refused = compile_patch_with(voice_patch(), nullptr, &tiny);
  ASSERT_FALSE(refused);
  // get_if gives null when the error is another case, and the assertion below stops the test
  // before that null is dereferenced.
  const auto* limit = std::get_if<CompileError::LimitExceeded>(&refused.error().value);
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->limits, (dsp::ResourceLimits{64, 1}));
  EXPECT_EQ(tiny.reserved(), dsp::StorageSize{});
}

TEST(ProgramStorageDeath, ReservationsOtherThanThePlanAbort) {
  ModularPatch patch = voice_patch();
  auto plan = plan_nodes(patch, nullptr, nullptr, AssetPreparers::standard());
  ASSERT_TRUE(plan);
  ProgramParts parts;
  parts.patch = &patch;
  parts.nodes = std::move(plan->nodes);
  parts.wiring = *bind_wiring_and_modulation(patch, parts.nodes);
  const auto storage = plan_program_storage(parts);
  ASSERT_TRUE(storage);
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 20, 1024});
  // EXPECT_DEATH runs its statement in a child process, so the reservation and the moves inside it
  // do not affect the parent's objects. One byte too many is enough to abort.
  EXPECT_DEATH(
      {
        auto r = pool.reserve(storage->total.bytes + 1, storage->total.allocations);
        (void)build_program_storage(*storage, parts, AdmittedAssets{}, std::move(*r));
      },
      "complete Program reservation");

  // The parts above still point at this patch, so it is changed only after the first death check
  // is done with them.
  patch.wavetable_banks = {wavetable(1)};
  // The credit comes from a reservation of nothing, so it adds nothing to the pool's count.
  const dsp::ResourceCredit credit(*pool.reserve(0, 0));
  auto limited = plan_assets_limited(patch, nullptr, credit, AssetPreparers::standard());
  ASSERT_TRUE(limited);
  // Here the byte count matches and the allocation count is one too high, which shows that both
  // halves of the size are compared.
  EXPECT_DEATH(
      {
        auto r = pool.reserve(limited->total.bytes, limited->total.allocations + 1);
        (void)admit_asset_claims(std::move(*limited), std::move(*r), AssetPreparers::standard());
      },
      "complete missing-source reservation");
}

TEST(AssetAdmission, AFailingSpectralBankDropsEverythingAdmittedAndPreparesNoSample) {
  ModularPatch patch = voice_patch();
  patch.wavetable_banks = {wavetable(1)};
  patch.spectral_banks = {spectrum(3, 1, 2), spectrum(4, 1, 2)};
  patch.sample_banks = {sample(9)};
  AssetPreparers preparers = AssetPreparers::standard();
  int samples = 0;
  // The replacements delegate to this untouched copy. Calling preparers.spectral from inside its
  // own replacement would recurse without end. The lambdas hold it by reference, so it must stay
  // alive while they are in use.
  const AssetPreparers standard = AssetPreparers::standard();
  // The return type is written out because the two branches return different types. Bank 3 is
  // prepared normally and bank 4 fails, so there is admitted work to undo when the error appears.
  preparers.spectral = [&](const SpectralBank& bank, Lease lease) -> Preparation<PreparedSpectralBank> {
    if (bank.id == 4) return std::unexpected(CompileError::invalid("broken spectral bank"));
    return standard.spectral(bank, std::move(lease));
  };
  preparers.sample = [&](const SampleAsset& asset, Lease lease) {
    ++samples;
    return standard.sample(asset, std::move(lease));
  };
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  const auto result = compile_patch_with(patch, nullptr, &pool, preparers);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "broken spectral bank");
  EXPECT_EQ(samples, 0);
  // A zero count shows that the leases of the banks prepared before the failure were given back as
  // well.
  EXPECT_EQ(pool.reserved(), dsp::StorageSize{});
}

TEST(AssetAdmission, RecompilingAgainstItsOwnProgramUnderItsPoolPreparesNothing) {
  ModularPatch patch = voice_patch();
  patch.wavetable_banks = {wavetable(1), wavetable(2)};
  int prepared = 0;
  AssetPreparers preparers = AssetPreparers::standard();
  const AssetPreparers standard = AssetPreparers::standard();
  preparers.wavetable = [&](const WavetableBank& bank, Lease lease) {
    ++prepared;
    return standard.wavetable(bank, std::move(lease));
  };
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  dsp::ResourcePool other(dsp::ResourceLimits{1 << 26, 4096});
  const auto first = compile_patch_with(patch, nullptr, &pool, preparers);
  ASSERT_TRUE(first) << debug_text(first.error());
  EXPECT_EQ(prepared, 2);
  // The first star opens the expected, the second the shared pointer, and the address-of yields
  // the plain pointer to the earlier program.
  const auto again = compile_patch_with(patch, &**first, &pool, preparers);
  ASSERT_TRUE(again);
  EXPECT_EQ(prepared, 2);
  // Equal addresses prove that the prepared bank itself is shared, not an equal copy.
  EXPECT_EQ((*again)->wavetables[1].get(), (*first)->wavetables[1].get());
  // The bank's id stays the same while its content changes, so reuse cannot rest on the id alone.
  // One bank is prepared again, taking the count from 2 to 3.
  patch.wavetable_banks[0].frames[0][3] = 0.5f;
  ASSERT_TRUE(compile_patch_with(patch, &**first, &pool, preparers));
  EXPECT_EQ(prepared, 3);
  // The earlier program belongs to the first pool, so both banks are prepared again: 3 + 2 = 5.
  ASSERT_TRUE(compile_patch_with(patch, &**first, &other, preparers));
  EXPECT_EQ(prepared, 5);  // another pool's banks are never shared
}

// A moment-law wavetable's bank gets its moment source prepared under exactly the share its
// reconstruction storage plan charges; recompiling under the same pool shares it.
TEST(AssetAdmission, MomentSourcesArePreparedUnderTheirPlannedShare) {
  ModularPatch patch = voice_patch();
  patch.schema_version = 33;
  patch.wavetable_banks = {wavetable(1), wavetable(2)};
  patch.nodes.push_back(node_of(7, NodeKindCode::Wavetable));
  patch.nodes.back().kind.asset = 2;
  // Copied before the law is set, so point differs from patch in that one field and serves as the
  // baseline for the storage comparisons.
  ModularPatch point = patch;
  patch.nodes.back().phase_source_law = PhaseSourceLaw::Moment20;
  // Index 1 is the bank with id 2, the one node 7 reads.
  const dsp::StorageSize share = ReconstructionStoragePlan::plan(patch.wavetable_banks[1])->total;

  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  {
    // The plan adds the share to the banks' own; admission uses its reservation up.
    const dsp::ResourceCredit credit(*pool.reserve(0, 0));
    const auto plain = plan_assets_limited(point, nullptr, credit, AssetPreparers::standard());
    auto planned = plan_assets_limited(patch, nullptr, credit, AssetPreparers::standard());
    ASSERT_TRUE(plain && planned);
    EXPECT_EQ(planned->moment_sources[1].storage, share);
    EXPECT_EQ(planned->total, (dsp::StorageSize{plain->total.bytes + share.bytes,
                                                plain->total.allocations + share.allocations}));
    // The total is saved first because the plan is moved from in the next statement.
    const dsp::StorageSize total = planned->total;
    auto admitted = admit_asset_claims(std::move(*planned), *pool.reserve(total.bytes, total.allocations),
                                       AssetPreparers::standard());
    ASSERT_TRUE(admitted);
    // The admitted assets are still in scope and hold the full amount; it returns to the pool when
    // the block closes.
    EXPECT_EQ(pool.reserved(), total);
  }
  EXPECT_EQ(pool.reserved(), dsp::StorageSize{});
  dsp::StorageSize without;
  {
    const auto program = compile_patch_with(point, nullptr, &pool);
    ASSERT_TRUE(program) << debug_text(program.error());
    without = pool.reserved();
  }
  {
    const auto program = compile_patch_with(patch, nullptr, &pool);
    ASSERT_TRUE(program) << debug_text(program.error());
    // The growth has to be strictly larger than the source's share. The tight pool at the end
    // builds on this: a limit one byte below without plus share must then be too small.
    EXPECT_GT(pool.reserved().bytes, without.bytes + share.bytes);
    const auto& sources = (**program).moment_sources;
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0], nullptr);  // no moment-law node reads bank 1
    ASSERT_TRUE(sources[1] && sources[1]->mixture);
    EXPECT_EQ(sources[1]->bank, 2u);
    EXPECT_EQ(sources[1]->mixture->items().levels.size(), 7u);  // 256-sample frames
    // The source and its bank must carry the same pool tag; the compile under another pool below
    // checks the same for its newly prepared pair.
    EXPECT_EQ(pool_tag(*sources[1]), pool_tag(*(**program).wavetables[1]));

    const auto again = compile_patch_with(patch, &**program, &pool);
    ASSERT_TRUE(again);
    EXPECT_EQ((**again).moment_sources[1], sources[1]);
    dsp::ResourcePool other(dsp::ResourceLimits{1 << 26, 4096});
    const auto elsewhere = compile_patch_with(patch, &**program, &other);
    ASSERT_TRUE(elsewhere);
    EXPECT_NE((**elsewhere).moment_sources[1], sources[1]);
    EXPECT_EQ(pool_tag(*(**elsewhere).moment_sources[1]), pool_tag(*(**elsewhere).wavetables[1]));
  }
  EXPECT_EQ(pool.reserved(), dsp::StorageSize{});

  // Too small a pool for the source refuses the compile and keeps nothing.
  dsp::ResourcePool tight(dsp::ResourceLimits{without.bytes + share.bytes - 1, 4096});
  EXPECT_FALSE(compile_patch_with(patch, nullptr, &tight));
  EXPECT_EQ(tight.reserved(), dsp::StorageSize{});
}

TEST(ParameterAddressing, ProgramsFindParametersByKeyAndSlot) {
  const auto program = compile_patch(voice_patch());
  ASSERT_TRUE(program);
  using P = std::pair<std::uint64_t, std::uint64_t>;
  // The expected pair is the node's position in the compiled list and the slot within that node;
  // nullopt means the address does not resolve.
  struct AddressCase {
    ParameterAddress key;
    std::optional<P> found;
  };
  // Node 4 is at position 3. A Unison has 11 fixed slots and 6 per oscillator, so oscillator 2
  // owns slots 23 to 28 and its phase, the fifth key, is slot 27. Index 4 is one past the last of
  // four oscillators. For the one-partial Additive, 7 fixed slots and 14 per partial make slot 20
  // the last one.
  const AddressCase cases[] = {
      {{NodeId{4}, {ParameterKeyCode::UnisonPhase, 2}}, P{3, 27}},
      {{NodeId{4}, {ParameterKeyCode::UnisonPhase, 4}}, std::nullopt},
      {{NodeId{5}, {ParameterKeyCode::PartialEnvelopeRetrigger, 0}}, P{4, 20}},
      {{NodeId{5}, {ParameterKeyCode::Retrigger, 0}}, P{4, 6}},
      {{NodeId{5}, {ParameterKeyCode::Drive, 0}}, std::nullopt},
      {{NodeId{40}, {ParameterKeyCode::Level, 0}}, std::nullopt},
  };
  for (const AddressCase& c : cases)
    EXPECT_EQ((*program)->find_parameter(c.key), c.found) << debug_text(c.key);
  EXPECT_EQ(std::get<float>(sixth_value((*program)->layout.nodes[0].parameters).value), 0.0f);
}

// The catalog's arithmetic lookup against the slot table, kind by kind and size by size.
TEST(ParameterAddressing, SizedKindsFollowTheSlotTable) {
  // The table starts with the fixed slots, followed by group_keys slots for each item. The group's
  // key codes are consecutive from first_key, and largest is the biggest size the kind accepts.
  struct Group {
    NodeKindCode kind;
    unsigned largest;
    unsigned fixed;
    unsigned first_key;
    unsigned group_keys;
  };
  for (const Group g : {Group{NodeKindCode::Unison, 16, 11, 185, 6}, Group{NodeKindCode::Additive, 64, 7, 171, 14},
                        Group{NodeKindCode::SequentialSwitch, 16, 8, 194, 1},
                        Group{NodeKindCode::ControlSequencer, 32, 14, 195, 6},
                        Group{NodeKindCode::FunctionGenerator, 64, 10, 191, 3}}) {
    // Sizes 0 and largest + 1 lie just outside the valid range; both must give an empty table and
    // lookups that find nothing.
    for (unsigned size : {0u, 1u, g.largest / 2, g.largest, g.largest + 1}) {
      const NodeKind kind{g.kind, static_cast<std::uint8_t>(size)};
      const bool in_range = size >= 1 && size <= g.largest;
      EXPECT_EQ(kind.parameter_specs().size(), in_range ? g.fixed + g.group_keys * size : 0u);
      // Each key is tried on the first item, the last item and one past the end. At size 0 the
      // index is forced to 0, because size - 1 would wrap round in unsigned arithmetic.
      for (unsigned k = 0; k < g.group_keys; ++k)
        for (unsigned i : {0u, size == 0 ? 0u : size - 1, size}) {
          const auto slot = kind.parameter_spec(
              ParameterKey{static_cast<ParameterKeyCode>(g.first_key + k), static_cast<std::uint8_t>(i)});
          // For Unison at size 16, key 5 of item 15 gives 11 + 6 * 15 + 5 = 106, the last of its
          // 107 slots.
          if (in_range && i < size)
            EXPECT_EQ(slot, std::optional<std::size_t>(g.fixed + g.group_keys * i + k))
                << name_of(g.kind) << " " << size << " " << k << " " << i;
          else
            EXPECT_FALSE(slot.has_value()) << name_of(g.kind) << " " << size << " " << i;
        }
    }
  }
}

TEST(WorkEstimate, PatchAndNodeContributions) {
  ModularPatch patch = voice_patch();
  const WorkEstimate plain = estimate_work(patch);
  EXPECT_EQ(plain.counters[0], 1u);
  // The patch estimate counts a node as one unit here, whatever its parameters: 6 nodes give 6. A
  // node's own cost is added by add_node_work, tested next.
  EXPECT_EQ(plain.counters[1], patch.nodes.size());
  EXPECT_EQ(plain.counters[2], patch.cables.size());

  ModularPatchNode function = node_of(8, NodeKindCode::FunctionGenerator, 8);
  function.binary64_function = true;
  WorkEstimate before;
  WorkEstimate after;
  add_node_work(function, after);
  // At size 8 this is 10 + 3 * 8 = 34 by the slot rule tested above, so counters[3] must reach 34.
  const std::uint64_t p = function.kind.parameter_specs().size();
  const std::uint64_t io = function.kind.input_ports().size() + function.kind.output_ports().size();
  EXPECT_EQ(after.counters[1] - before.counters[1], p + io + 1160);
  EXPECT_EQ(after.counters[3], p);

  const ParameterKey cutoff = slot_key(NodeKindCode::LadderFilter, 0);
  // Two routes from different sources share one target, which lets the test tell a cost per target
  // from a cost per route.
  patch.modulation_routes = {ModulationRoute{{NodeId{1}, 0}, {NodeId{2}, cutoff}},
                             ModulationRoute{{NodeId{4}, 0}, {NodeId{2}, cutoff}}};
  const WorkEstimate routed = estimate_work(patch);
  EXPECT_EQ(routed.counters[1] - plain.counters[1], 4u);  // T = 1
  EXPECT_EQ(routed.counters[2] - plain.counters[2], 2u);  // R = 2
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(AssetAdmissionDeath, AReservationLeftOverAborts) {
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 20, 64});
  // The plan has a total but no items. The reservation below matches that total, so admission
  // passes the size check and aborts on the unused remainder, as the different message shows.
  LimitedAssets plan;
  plan.total = dsp::StorageSize{8, 1};  // no item draws it
  EXPECT_DEATH(
      {
        auto r = pool.reserve(8, 1);
        (void)admit_asset_claims(std::move(plan), std::move(*r), AssetPreparers::standard());
      },
      "complete asset plan consumed");
}

TEST(CompileErrorText, DebugFormsNameTheCaseAndItsFields) {
  // A parameter that belongs to a numbered item prints its index, as PartialRatio(2); the macro
  // error text above prints Level with none.
  const ParameterAddress key{NodeId{3}, {ParameterKeyCode::PartialRatio, 2}};
  struct TextCase {
    CompileError error;
    const char* text;
  };
  // Invalid puts its text in quotes in the debug form, while message() returns the bare text. The
  // three brace pairs of LimitExceeded are required, retained and limits, in that order.
  const TextCase cases[] = {
      {CompileError::layout(dsp::StorageLayoutError::CapacityOverflow), "Layout(CapacityOverflow)"},
      {CompileError::invalid("at most 8 macros"), "Invalid(\"at most 8 macros\")"},
      {CompileError{CompileError::InvalidValue64{key, 0.5}},
       "InvalidValue64 { key: ParameterKey { node: NodeId(3), parameter: PartialRatio(2) }, "
       "value: 0.5 }"},
      {CompileError{CompileError::LimitExceeded{{50, 1}, {0, 0}, {10, 2}}},
       "LimitExceeded { required: StorageSize { bytes: 50, allocations: 1 }, retained: "
       "StorageSize { bytes: 0, allocations: 0 }, limits: ResourceLimits { maximum_bytes: 10, "
       "maximum_allocations: 2 } }"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(debug_text(c.error), c.text);
}

}  // namespace
}  // namespace synth

/*
 * Checks the path from a program to its prepared memory: plan_host and the planners under it
 * compute byte and allocation counts, and PreparedResources::build then spends a credit of that
 * size. Most expectations are therefore exact sums, so a change to what the build allocates has to
 * be matched in the plan. The tests between these two ends cover wide-signal classification,
 * per-node storage rows and the parameter matrices that apply macro routes. A plan is used up by
 * one build, while a twin shares the finished blocks without a reservation of its own.
 */
#include "synth/host_plan.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cpu_features.h"
#include "synth/grain_cloud.h"
#include "synth/node_storage.h"
#include "synth/parameter_matrix.h"
#include "synth/prepared_resources.h"
#include "synth/wide_signal.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Each pair is bytes and allocations. The sizes are made up and differ enough that a byte total
// shows which blocks were charged: 16 is the token, which every plan pays, and the other three
// depend on the phase source laws.
const BaseBlockLayouts kBlocks{{16, 1}, {1000, 1}, {200, 1}, {30000, 1}};

// The kind must be set before the defaults are collected, because parameter_specs is looked up
// from it. The node ends up with one binary32 value per parameter.
ExecutableNode node_of(NodeKindCode code, std::uint8_t size = 0) {
  ExecutableNode node;
  node.kind.code = code;
  node.kind.size = size;
  std::vector<float> defaults;
  for (const ParameterSpec& spec : node.kind.parameter_specs())
    defaults.push_back(spec.default_value);
  node.parameters.values = defaults;
  return node;
}

// Only the number of levels matters to the planner tests, so the levels themselves stay
// default-constructed.
SharedAsset<PreparedWavetableBank> bank_with_levels(std::size_t levels) {
  auto bank = std::make_shared<PreparedWavetableBank>();
  bank->levels.resize(levels);
  return bank;
}

TEST(HostPlan, TooManyNodesOrBanksAreInvalidShape) {
  const CompileError invalid = CompileError::layout(dsp::StorageLayoutError::InvalidShape);
  Program nodes;
  // The limits are inclusive: 128 nodes still plan and 129 do not. A 17th bank and a 129th window
  // slot are refused with the same error.
  nodes.layout.nodes.assign(129, node_of(NodeKindCode::Vca));
  EXPECT_EQ(plan_host(nodes, 48000.0f, {}, kBlocks).error(), invalid);
  nodes.layout.nodes.resize(128);
  EXPECT_TRUE(plan_host(nodes, 48000.0f, {}, kBlocks));
  Program banks;
  banks.wavetables.assign(17, bank_with_levels(1));
  EXPECT_EQ(plan_host(banks, 48000.0f, {}, kBlocks).error(), invalid);
  const std::vector<std::optional<GrainWindowSpec>> specs(129);
  EXPECT_EQ(plan_grain_windows(specs).error(), invalid);
}

TEST(HostPlan, RatesAndMixtureEntries) {
  Program program;
  program.document.render_quality = 2;
  // Three shapes of bank: ten levels, a null bank that must give an empty slot, and a bank without
  // levels that still gets a plan block but no row list.
  program.wavetables = {bank_with_levels(10), nullptr, bank_with_levels(0)};
  const auto plan = plan_host(program, 48000.0f, {}, kBlocks);
  ASSERT_TRUE(plan);
  // Quality 2 renders at four times the host rate, 4 * 48000 = 192000, and the reconstruction rate
  // is 32 times that, 6144000.
  EXPECT_EQ(plan->resources.internal_rate, 192000.0f);
  const auto& first = std::get<MixturePlanData>(plan->resources.mixtures[0]);
  EXPECT_EQ(first.reconstruction_rate, 6144000.0);
  EXPECT_EQ(first.levels, 10u);
  EXPECT_EQ(first.data, (dsp::StorageSize{10 * sizeof(MixtureRow), 1}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(plan->resources.mixtures[1]));
  EXPECT_EQ(std::get<MixturePlanData>(plan->resources.mixtures[2]).data, (dsp::StorageSize{}));
  // Only the token among the base blocks; two plan blocks, one row list.
  const dsp::StorageSize block = dsp::SharedBacking<MixturePlanBlock>::block_layout();
  EXPECT_EQ(plan->resources.total,
            (dsp::StorageSize{16 + 10 * sizeof(MixtureRow) + 2 * block.bytes, 4}));
  EXPECT_EQ(plan->total, plan->resources.total);
  // The voice storage passed in is added on top of the resources: 500 more bytes, and 4 + 3 = 7
  // allocations.
  const auto with_voices = plan_host(program, 48000.0f, {500, 3}, kBlocks);
  EXPECT_EQ(with_voices->total.bytes, plan->resources.total.bytes + 500);
  EXPECT_EQ(with_voices->total.allocations, 7u);

  // A zero, NaN or negative rate does not fail the whole plan; the bank gets a NoReconstruction
  // entry with code 0 instead.
  for (float rate : {0.0f, NAN, -48000.0f}) {
    const auto none = plan_host(program, rate, {}, kBlocks);
    EXPECT_EQ(std::get<NoReconstruction>(none->resources.mixtures[0]).code, 0) << rate;
  }
  // The planner's answer depends on the calling thread's floating-point control register. The
  // saved value goes back right after the call, before any expectation, so that later code on this
  // thread does not run with flush to zero.
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8000);  // flush to zero
  const auto flushed = plan_host(program, 48000.0f, {}, kBlocks);
  _mm_setcsr(saved);
  EXPECT_EQ(std::get<NoReconstruction>(flushed->resources.mixtures[0]).code, 1);
  // With reconstruction refused, the mixtures are charged neither rows nor plan blocks, and only
  // the 16-byte token is left.
  EXPECT_EQ(flushed->resources.total, (dsp::StorageSize{16, 1}));
}

TEST(HostPlan, BaseBlocksFollowThePhaseSourceLaws) {
  struct Case {
    std::vector<PhaseSourceLaw> laws;
    bool tables, prefilter;
    std::uint64_t bytes;
  };
  using L = PhaseSourceLaw;
  // The laws of all nodes are combined, and one node is enough to require a block. Reconstructed20
  // adds the two table blocks, 16 + 1000 + 200 = 1216, and Moment20 adds the prefilter as well,
  // 1216 + 30000 = 31216. The order of the nodes makes no difference: the demanding one comes last
  // in one case and first in the other.
  const Case cases[] = {
      {{L::LegacyPoint}, false, false, 16},
      {{L::LegacyPoint, L::Reconstructed20}, true, false, 1216},
      {{L::Moment20, L::LegacyPoint}, true, true, 31216},
  };
  for (const Case& c : cases) {
    Program program;
    for (L law : c.laws) {
      ExecutableNode node = node_of(NodeKindCode::Wavetable);
      node.phase_source_law = law;
      program.layout.nodes.push_back(node);
    }
    const auto plan = plan_host(program, 48000.0f, {}, kBlocks);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->resources.reconstruction_tables, c.tables);
    EXPECT_EQ(plan->resources.prefilter_kernels, c.prefilter);
    EXPECT_EQ(plan->resources.total.bytes, c.bytes);
  }
}

TEST(HostPlan, InitialMacroValues) {
  Program program;
  ExecutableMacro macro;
  macro.slot = 3;
  macro.value = MappingValue{0.25f};
  program.layout.macros = {macro};
  const MacroValues narrow = initial_macro_values(program);
  // The value lands at the index given by the macro's slot, and slots without a macro read zero.
  // The variant alternative follows the document's binary64_mappings flag: 0 holds floats and 1
  // holds doubles.
  EXPECT_EQ(std::get<0>(narrow.values), (std::array<float, 8>{0, 0, 0, 0.25f, 0, 0, 0, 0}));
  program.document.binary64_mappings = true;
  program.layout.macros[0].value = MappingValue{0.1};
  const MacroValues wide = initial_macro_values(program);
  EXPECT_EQ(std::get<1>(wide.values), (std::array<double, 8>{0, 0, 0, 0.1, 0, 0, 0, 0}));
}

TEST(HostPlanDeathTest, Binary64MacroUnderBinary32MappingsAborts) {
  Program program;
  ExecutableMacro macro;
  // An unsuffixed literal makes this a double, while the program's mappings are still binary32.
  // The mismatch aborts instead of being narrowed silently.
  macro.value = MappingValue{0.25};
  program.layout.macros = {macro};
  EXPECT_DEATH(initial_macro_values(program), "binary64 macro value");
}

TEST(GrainWindowPlanning, BudgetAliasesAndEmptySlots) {
  auto spec = [](std::uint64_t n, float width) {
    return std::optional<GrainWindowSpec>(GrainWindowSpec{n, n, width, 0.5f, 2});
  };
  // The slots share a budget of 65536 values, handed out in order. Slot 0 takes 40000, so slot 2,
  // which differs in width, is cut to the remaining 25536. Slot 3 equals slot 0 and becomes an
  // alias that costs nothing, and slot 4 finds the budget empty.
  const std::vector<std::optional<GrainWindowSpec>> specs{
      spec(40000, 0.1f), std::nullopt, spec(40000, 0.2f), spec(40000, 0.1f), spec(40000, 0.3f)};
  const auto planned = plan_grain_windows(specs);
  ASSERT_TRUE(planned);
  const auto& first = std::get<GrainWindowSlotPlan>(planned->slots[0]);
  EXPECT_EQ(first.value_count, 40000u);
  // Values are binary64, so 40000 of them take 320000 bytes. The second allocation in the slot's
  // total is the shared block that owns the list.
  EXPECT_EQ(first.values, (dsp::StorageSize{320000, 1}));
  EXPECT_EQ(first.total.allocations, 2u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(planned->slots[1]));
  EXPECT_EQ(std::get<GrainWindowSlotPlan>(planned->slots[2]).value_count, 25536u);
  EXPECT_EQ(std::get<GrainWindowAlias>(planned->slots[3]).node, 0u);       // charged once
  EXPECT_TRUE(std::holds_alternative<std::monostate>(planned->slots[4]));  // budget spent
  EXPECT_EQ(planned->value_bytes, 65536u * 8);
  const dsp::StorageSize block = dsp::SharedBacking<PreparedGrainWindow>::block_layout();
  // Two real windows give two value lists and two shared blocks, hence four allocations. The alias
  // and the empty slots add nothing.
  EXPECT_EQ(planned->total, (dsp::StorageSize{65536 * 8 + 2 * block.bytes, 4}));
}

TEST(GrainWindowPlanning, EqualGranularNodesShareOneWindowInTheHostPlan) {
  Program program;
  program.layout.nodes = {node_of(NodeKindCode::Granular, 4), node_of(NodeKindCode::Vca),
                          node_of(NodeKindCode::Granular, 4)};
  const MacroValues macros = initial_macro_values(program);
  const auto spec = grain_window_spec(program, macros, 48000.0f, 0);
  const auto plan = plan_host(program, 48000.0f, {}, kBlocks);
  ASSERT_TRUE(plan);
  if (!spec) GTEST_SKIP() << "the default granular settings ask for no window";
  EXPECT_TRUE(std::holds_alternative<GrainWindowSlotPlan>(plan->resources.windows.slots[0]));
  // An alias names the node that owns the window, here node 0. The Vca in between keeps its own
  // empty slot, so slot indices stay equal to node indices.
  EXPECT_EQ(std::get<GrainWindowAlias>(plan->resources.windows.slots[2]).node, 0u);
}

// --- wide signal class -------------------------------------------------------------------

TEST(WideSignalClass, FamiliesAndFlags) {
  struct Case {
    NodeKindCode code;
    ClockLaw clock_law;
    bool own_flag, wide;
    std::uint8_t oscillator;
  };
  using K = NodeKindCode;
  using L = ClockLaw;
  // The last column is 2 for any kind but Oscillator, even when a Wavetable carries the
  // WideOscillator law. An Oscillator gives 1 under that law and 0 under the other two. A
  // LadderFilter is wide only with its own flag, whereas a Filter stays narrow even with it.
  const Case cases[] = {
      {K::Vca, L::Ordinary, false, true, 2},
      {K::UnitDelay, L::Ordinary, false, true, 2},
      {K::Oscillator, L::AccuratePhase, false, false, 0},
      {K::Oscillator, L::AccuratePhaseWideTuning, false, true, 0},
      {K::Oscillator, L::WideOscillator, false, true, 1},
      {K::Filter, L::Ordinary, true, false, 2},
      {K::Wavetable, L::WideOscillator, true, false, 2},
      {K::LadderFilter, L::Ordinary, false, false, 2},
      {K::LadderFilter, L::Ordinary, true, true, 2},
      {K::FmOperator, L::Ordinary, true, true, 2},
      {K::FunctionGenerator, L::Ordinary, true, true, 2},
  };
  for (const Case& c : cases) {
    for (bool signals : {false, true}) {
      ExecutableNode node;
      node.kind.code = c.code;
      node.clock_law = c.clock_law;
      // All three family flags are set together, so a kind that reacted to another family's flag
      // would show up in the table. That is what the Filter and Wavetable rows watch for.
      node.binary64_fm = node.binary64_filter = node.binary64_function = c.own_flag;
      node.binary64_signals = signals;
      node.binary64_parameters = true;
      const WideSignalClass w = wide_signal_class(node);
      SCOPED_TRACE(static_cast<int>(c.code));
      // A kind that can be wide becomes wide only when the node's binary64_signals is on. The
      // parameter domain follows the same condition, even though binary64_parameters is set in
      // every case.
      EXPECT_EQ(w.node_wide, signals && c.wide);
      EXPECT_EQ(w.node_wide_copy, w.node_wide);
      EXPECT_EQ(w.wide_parameter_domain, signals && c.wide);
      EXPECT_EQ(w.wide_signals, signals);
      EXPECT_EQ(w.binary64_oscillator, c.oscillator);
    }
  }
}

TEST(WideTransport, CreatesZeroedSlots) {
  const WideTransport t = WideTransport::create(3, 2, 3, 2);
  EXPECT_EQ(t.slots, (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(t.last_node, 1u);
  // last_node is the count minus one in unsigned arithmetic, so a transport with no nodes wraps to
  // the all-ones value. Code that reads it must not take that for a real index.
  EXPECT_EQ(WideTransport::create(0, 0, 0, 0).last_node, ~std::uint64_t{0});
  // The requested slot count has to equal the planned one; 4 against 3 aborts.
  EXPECT_DEATH(WideTransport::create(3, 2, 4, 2), "requested 4 slots");
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// --- node storage rows -------------------------------------------------------------------

TEST(NodeStorageRows, ShapesTheKindsCannotBuildAreInvalid) {
  const CompileError invalid = CompileError::layout(dsp::StorageLayoutError::InvalidShape);
  struct Case {
    NodeKindCode code;
    std::uint8_t size;
    std::uint16_t extra;
    float rate;
    bool ok;
  };
  using K = NodeKindCode;
  // The rows sit on both sides of the bounds: a comb's extra value runs from 20 to 1000 and needs
  // a rate of at least 8000 or just below, and a Unison size runs from 1 to 16. A size of zero is
  // invalid for Unison and FunctionGenerator.
  const Case cases[] = {
      {K::CombResonator, 0, 19, 48000.0f, false},
      {K::CombResonator, 0, 1001, 48000.0f, false},
      {K::CombResonator, 0, 20, 7999.0f, false},
      {K::CombResonator, 0, 20, 48000.0f, true},
      {K::Unison, 0, 0, 48000.0f, false},
      {K::Unison, 17, 0, 48000.0f, false},
      {K::Unison, 16, 0, 48000.0f, true},
      {K::Additive, 65, 0, 48000.0f, false},
      {K::FunctionGenerator, 0, 0, 48000.0f, false},
      {K::FunctionGenerator, 64, 0, 48000.0f, true},
  };
  for (const Case& c : cases) {
    ExecutableNode node;
    node.kind = NodeKind{c.code, c.size, c.extra, 0};
    const auto row = plan_node_storage(node, c.rate, false);
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(row.has_value(), c.ok);
    if (!row) {
      EXPECT_EQ(row.error(), invalid);
    }
  }
  ExecutableNode comb;
  comb.kind = NodeKind{K::CombResonator, 0, 20, 0};
  const auto row = plan_node_storage(comb, 48000.0f, false);
  // The delay line holds one period plus four more values: 48000 / 20 + 4 = 2404, stored as 8-byte
  // doubles.
  EXPECT_EQ(row->preparation.size, 2404u);
  EXPECT_EQ(row->preparation.heap_bytes, 2404u * 8);
  // Scaled smoothing needs binary64 storage and the program's flag.
  EXPECT_EQ(plan_node_storage(comb, 48000.0f, true, true).error(), invalid);
  // The same call now succeeds, because the node's parameters are stored in binary64.
  comb.binary64_parameters = true;
  EXPECT_EQ(plan_node_storage(comb, 48000.0f, true, true)->smoother_kind, 2);
}

TEST(NodeStorageRows, WideAdaptersAndGrainLayouts) {
  ExecutableNode hold;
  hold.kind.code = NodeKindCode::SampleHold;
  EXPECT_EQ(plan_node_storage(hold, 48000.0f, false)->preparation.kind, 19);
  // Turning on wide signals selects a different preparation for the same node kind, so anything
  // that switches on the preparation kind has to handle both.
  hold.binary64_signals = true;
  EXPECT_EQ(plan_node_storage(hold, 48000.0f, false)->preparation.kind, 28);

  // The first figure grows by 152 per grain: 4 * 152 = 608 and 3 * 152 = 456. With three grains
  // the remaining fields are all zero, so no cache or memo is laid out. With four there are 512
  // memo slots, and the last field is one less, 511.
  EXPECT_EQ(grain_layout(4), (GrainLayout{608, 4, 128, 10240, 632, 10112, 512, 511}));
  EXPECT_EQ(grain_layout(3), (GrainLayout{456, 0, 0, 0, 0, 0, 0, 0}));
  ExecutableNode granular;
  granular.kind = NodeKind{NodeKindCode::Granular, 4, 0, 0};
  EXPECT_FALSE(plan_node_storage(granular, 48000.0f, false));  // no sample assigned
  // Binding the asset is the only change between the refused plan and the accepted one.
  granular.asset_bound = true;
  const auto row = plan_node_storage(granular, 48000.0f, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->preparation.kind, 35);
  EXPECT_EQ(row->preparation.heap_blocks, 3u);
  // The cloud's lists at their element sizes: 4 grains, 4 cache entries, 512 memo slots.
  EXPECT_EQ(row->preparation.heap_bytes,
            4 * sizeof(Grain) + 4 * sizeof(GrainWindowEntry) + 512 * sizeof(GrainMemoSlot));
}

TEST(NodeStorageRows, ParameterAndModulationStorage) {
  ExecutableNode filter;
  filter.kind.code = NodeKindCode::Filter;  // three parameters
  // One dense run with four entries gives four modulation targets, more than the filter's three
  // parameters, so target counts must not be taken from the parameter count.
  filter.modulation.dense = {DenseRun{0, {0, 1, 1, 0}}};
  filter.modulation.expressions.resize(2);
  const auto narrow = plan_node_storage(filter, 48000.0f, false);
  ASSERT_TRUE(narrow);
  // Three parameters at 12 bytes of smoother state each give 36, and three floats give 12. One
  // activity word covers them all.
  EXPECT_EQ(narrow->smoother_bytes, 36u);
  EXPECT_EQ(narrow->binary32_value_bytes, 12u);
  EXPECT_EQ(narrow->activity_words, 1u);
  EXPECT_EQ(narrow->modulation.targets, 4u);
  EXPECT_EQ(narrow->modulation.cache_length, 2u);
  EXPECT_EQ(narrow->modulation.domain, 0);
  // Smoothers, values, activity words; the overlay, its cache, base and bounds.
  EXPECT_EQ(narrow->total,
            (dsp::StorageSize{36 + 12 + 8 + kModulationOverlayBytes + 16 + 16 + 32, 7}));
  // With two expressions for four targets a cache of two was planned; with as many expressions as
  // targets none is kept.
  filter.modulation.expressions.resize(4);
  EXPECT_EQ(plan_node_storage(filter, 48000.0f, false)->modulation.cache_length, 0u);
  filter.binary64_parameters = true;
  const auto wide = plan_node_storage(filter, 48000.0f, true);
  EXPECT_EQ(wide->smoother_kind, 1);
  // Binary64 parameters keep their binary32 mirror for the binary32 frame a filter runs;
  // only a top-precision oscillator keeps none.
  EXPECT_EQ(wide->binary32_value_count, 3u);
  ExecutableNode oscillator;
  oscillator.kind.code = NodeKindCode::Oscillator;
  oscillator.binary64_parameters = oscillator.binary64_signals = true;
  oscillator.clock_law = ClockLaw::WideOscillator;
  EXPECT_EQ(plan_node_storage(oscillator, 48000.0f, true)->binary32_value_count, 0u);
  oscillator.clock_law = ClockLaw::AccuratePhaseWideTuning;
  EXPECT_EQ(plan_node_storage(oscillator, 48000.0f, true)->binary32_value_count,
            oscillator.kind.parameter_specs().size());
  // Three doubles take 24 bytes. The modulation moves to the binary64 domain as well, and its
  // binary32 base list then disappears.
  EXPECT_EQ(wide->binary64_value_bytes, 24u);
  EXPECT_EQ(wide->modulation.domain, 1);
  EXPECT_EQ(wide->modulation.binary32_base_count, 0u);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// --- parameter matrices ------------------------------------------------------------------

TEST(ParameterMatrices, BuiltEffectiveAndTwinMatrices) {
  Program program;
  ExecutableNode filter = node_of(NodeKindCode::Filter);  // cutoff, resonance, key tracking
  // Each value tests one rule: 50000 lies above the cutoff range and is clamped to 20000, NaN is
  // replaced by 0.2, and 0.5 passes unchanged.
  filter.parameters.values = std::vector<float>{50000.0f, NAN, 0.5f};
  ExecutableNode wide = node_of(NodeKindCode::Filter);
  wide.binary64_parameters = true;
  wide.parameters.values = std::vector<float>{1000.0f, 0.3f, 9.0f};
  ExecutableNode none = node_of(NodeKindCode::Constant);
  none.kind.code = NodeKindCode::Noise;
  // The node was filled with the defaults of another kind before its code changed, so its values
  // are rebuilt to the length that the new kind expects.
  none.parameters.values = std::vector<float>(none.kind.parameter_specs().size(), 0.0f);
  program.layout.nodes = {filter, wide, none};
  ExecutableMacro first, later;
  first.slot = later.slot = 2;
  first.value = MappingValue{0.5f};
  later.value = MappingValue{0.25f};
  // The route adds up to 400 to parameter 0 of node 1, scaled by the value of its slot.
  first.routes = {PlannedMacroRoute{MappingValue{400.0f}, 1, 0}};
  program.layout.macros = {first, later};

  const MatrixLayout layout = matrix_layout(program);
  const ParameterMatrix built = build_matrix(program, layout, 48000.0f);
  EXPECT_EQ(std::get<0>(built[0]), (std::vector<float>{20000.0f, 0.2f, 0.5f}));
  // A binary64 row of binary32 authored values: exactly widened, then clamped.
  EXPECT_EQ(std::get<1>(built[1]), (std::vector<double>{1000.0, static_cast<double>(0.3f), 2.0}));
  EXPECT_EQ(std::get<0>(built[2]).size(), none.kind.parameter_specs().size());

  const MacroValues macros = macro_values(program);
  // Both macros use slot 2, and the later one in the list wins, so the slot holds 0.25 and not
  // 0.5.
  EXPECT_EQ(std::get<0>(macros.values), (std::array<float, 8>{0, 0, 0.25f, 0, 0, 0, 0, 0}));
  const ParameterMatrix effective = effective_matrix(program, layout, built, macros, 48000.0f);
  // The route belongs to the first macro but reads the value its slot ended up with: 1000 + 0.25 *
  // 400 = 1100. Using that macro's own 0.5 would have given 1200. Node 0 has no route and keeps
  // its built row.
  EXPECT_EQ(std::get<1>(effective[1])[0], 1100.0);
  EXPECT_EQ(std::get<0>(effective[0]), std::get<0>(built[0]));

  EXPECT_EQ(copy_matrix(built, layout), built);
  EXPECT_EQ(copy_matrix(effective, layout), effective);
  // Matrix and layout must agree row by row, and a disagreement aborts. Here a node with
  // parameters loses its row; below, a binary64 row is declared binary32 and the copy refuses to
  // read it.
  MatrixLayout broken = layout;
  broken[1].reset();
  EXPECT_DEATH(build_matrix(program, broken, 48000.0f), "compiled matrix row");
  MatrixLayout narrow = layout;
  narrow[1]->binary64 = false;
  EXPECT_DEATH(copy_matrix(built, narrow), "not binary32");
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// --- prepared node resources -------------------------------------------------------------

struct Built {
  Program program;
  std::optional<HostPlan> plan;
  ConsumedLayout layout;
};

// Builds a program that exercises each kind of prepared resource: two equal granular nodes for a
// window and its alias, a source whose law selects the shared tables, a comb, and one real bank
// beside a null one.
Built granular_patch(PhaseSourceLaw law) {
  Built b;
  ExecutableNode source = node_of(NodeKindCode::Wavetable);
  source.phase_source_law = law;
  ExecutableNode comb = node_of(NodeKindCode::CombResonator);
  comb.kind.extra = 100;
  b.program.layout.nodes = {node_of(NodeKindCode::Granular, 4), source, comb,
                            node_of(NodeKindCode::Granular, 4)};
  auto bank = std::make_shared<PreparedWavetableBank>();
  bank->levels.resize(3);
  bank->levels[0].cutoff = 127;
  bank->levels[1].cutoff = 63;
  bank->levels[2].cutoff = 31;
  b.program.wavetables = {bank, nullptr};
  // The default base blocks are used here, not the made-up kBlocks, because the build compares its
  // credit with the sizes it really allocates.
  auto plan = plan_host(b.program, 48000.0f, {});
  EXPECT_TRUE(plan);
  b.plan = std::move(*plan);
  b.plan->resources.program = &b.program;
  // Four window slots, four comb slots and two mixtures: one entry per node in the first two lists
  // and one per bank in the last.
  b.layout = {4, 4, 2};
  return b;
}

TEST(PreparedResources, BuildsInsideItsCreditAndTheTwinShares) {
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  Built b = granular_patch(PhaseSourceLaw::Reconstructed20);
  const dsp::StorageSize total = b.plan->resources.total;
  {
    // The inner scope ends the life of both the resources and the twin, so the pool can be checked
    // for emptiness afterwards.
    auto reservation = pool.reserve(total.bytes, total.allocations);
    ASSERT_TRUE(reservation);
    const PreparedResources resources = PreparedResources::build(
        b.plan->resources, b.layout, dsp::ResourceCredit(std::move(*reservation)));
    EXPECT_TRUE(resources.reconstruction_tables);
    EXPECT_TRUE(resources.generator_return);
    EXPECT_FALSE(resources.prefilter_kernels);
    ASSERT_TRUE(resources.windows[0]);
    ASSERT_TRUE(resources.windows[3]);
    EXPECT_EQ(&(*resources.windows[0])->values, &(*resources.windows[3])->values);  // alias
    EXPECT_FALSE(resources.windows[1]);
    ASSERT_TRUE(resources.combs[2]);
    // The comb's extra value is 100, so its line holds 48000 / 100 + 4 = 484 values.
    EXPECT_EQ(resources.combs[2]->capacity, 480u + 4);
    const auto& mixture = std::get<2>(resources.mixtures[0]);
    EXPECT_EQ(mixture->rows.size(), 3u);
    EXPECT_EQ(mixture->rows[0].harmonics, 127u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(resources.mixtures[1]));
    EXPECT_EQ(pool.reserved(), total);  // the plan is used up: slots taken out
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.plan->resources.windows.slots[0]));

    // The twin points at the same windows, combs and token as the original. The storage stays
    // reserved until the last owner is gone, and the pool then returns to zero.
    const PreparedResources twin = PreparedResources::share(resources, b.layout, b.layout);
    EXPECT_EQ(pool.reserved(), total);  // no reservation of its own
    EXPECT_EQ(&(*twin.windows[0])->values, &(*resources.windows[0])->values);
    EXPECT_EQ(twin.combs, resources.combs);
    EXPECT_EQ(twin.token->operator->(), resources.token->operator->());
  }
  EXPECT_EQ(pool.reserved(), (dsp::StorageSize{}));
}

TEST(PreparedResources, WithoutAPoolNothingIsReserved) {
  Built b = granular_patch(PhaseSourceLaw::Moment20);
  const PreparedResources resources =
      PreparedResources::build(b.plan->resources, b.layout, dsp::ResourceCredit::unlimited());
  EXPECT_TRUE(resources.prefilter_kernels);
  ASSERT_TRUE(resources.windows[0]);
  EXPECT_FALSE((*resources.windows[0])->values_reservation);
  const GrainWindowSpec spec = (*resources.windows[0])->spec;
  // The build has already moved the slot out of the first plan, so the expected values are
  // computed from the plan of a second, identical patch.
  EXPECT_EQ(
      (*resources.windows[0])->values,
      window_values(std::get<GrainWindowSlotPlan>(
                        granular_patch(PhaseSourceLaw::Moment20).plan->resources.windows.slots[0])
                        .value_count,
                    spec.points, spec.shape, spec.width, spec.skew, gaussian_floor(spec.width)));
}

// Compares bytes, which tells 0.0 from -0.0 and lets equal NaN patterns match. sizeof covers the
// elements only when the container stores them inline, as std::array does; a std::vector would
// compare its own header instead.
template <class A>
bool same_bits(const A& a, const A& b) {
  return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// The shared blocks hold the tables as their builders make them for this processor.
TEST(PreparedResources, TheTablesAreBuiltBitForBit) {
  Built b = granular_patch(PhaseSourceLaw::Moment20);
  const PreparedResources resources =
      PreparedResources::build(b.plan->resources, b.layout, dsp::ResourceCredit::unlimited());
  ASSERT_TRUE(resources.reconstruction_tables && resources.generator_return &&
              resources.prefilter_kernels);
  const std::uint32_t features = base::cpu_features();

  const SourcePlan& tables = **resources.reconstruction_tables;
  // Both sides must use the same feature set, because the vector levels compared below are chosen
  // from it.
  const SourcePlan fresh = SourcePlan::assemble(features);
  EXPECT_TRUE(same_bits(tables.moments.weights, fresh.moments.weights));
  EXPECT_TRUE(same_bits(tables.table.entries, fresh.table.entries));
  EXPECT_TRUE(same_bits(tables.kernel.halfband, fresh.kernel.halfband));
  EXPECT_TRUE(same_bits(tables.kernel.final_side, fresh.kernel.final_side));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(tables.kernel.final_centre),
            std::bit_cast<std::uint64_t>(fresh.kernel.final_centre));
  EXPECT_EQ(tables.moments.simd, fresh.moments.simd);
  EXPECT_EQ(tables.table.vector_level, fresh.table.vector_level);
  EXPECT_EQ(tables.kernel.vector_level, fresh.kernel.vector_level);
  // Cell i starts at sin(2 pi i / 1024): exactly 0 at cell 0 and 1 at cell 256.
  for (std::size_t i = 0; i < 1024; ++i) {
    // The order of the operations is part of the expectation: dividing first and then multiplying
    // by the rounded constant fixes the last bit of the argument.
    const double reference = std::sin(static_cast<double>(i) / 1024.0 * 6.283185307179586);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(tables.table.entries[i][0]),
              std::bit_cast<std::uint64_t>(reference))
        << i;
  }
  // Comparing bits also rules out a negative zero, which would pass an ordinary comparison with
  // 0.0.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(tables.table.entries[0][0]), 0u);
  EXPECT_EQ(tables.table.entries[256][0], 1.0);

  // The return plan is the exact widening of its binary32 designs.
  const GeneratorReturnPlan& ret = **resources.generator_return;
  // Both filters sit in one array, the half-band taps first and the low-pass taps right after
  // them. Every float converts to double without rounding, so plain equality is an exact test
  // here.
  const auto halfband = design_halfband_taps();
  const std::vector<float> lowpass = design_return_lowpass();
  for (std::size_t j = 0; j < kHalfbandTaps; ++j)
    EXPECT_EQ(ret.values[j], static_cast<double>(halfband[j])) << j;
  for (std::size_t k = 0; k < kReturnLowpassTaps; ++k)
    EXPECT_EQ(ret.values[kHalfbandTaps + k], static_cast<double>(lowpass[k])) << k;

  // The prefilter: N / 5040, with the exact zeros kept in the enclosures.
  const PrefilterKernel& prefilter = **resources.prefilter_kernels;
  const PrefilterKernel built = PrefilterKernel::build_for(features);
  EXPECT_TRUE(same_bits(prefilter.values, built.values));
  PrefilterNumerators numerators{};
  prefilter_numerators(numerators);
  // The kernel is stored row by row, so entry (d, m) is at 8 * d + m. Dividing the numerator once
  // by 5040 means the value is rounded only once.
  for (std::size_t d = 0; d < 8; ++d) {
    for (std::size_t m = 0; m < 8; ++m) {
      EXPECT_EQ(prefilter.values[8 * d + m], static_cast<double>(numerators[d][m]) / 5040.0);
      EXPECT_EQ(prefilter.enclosures[8 * d + m].lower, built.enclosures[8 * d + m].lower);
      EXPECT_EQ(prefilter.enclosures[8 * d + m].upper, built.enclosures[8 * d + m].upper);
    }
  }
  EXPECT_EQ(prefilter.packed_avx2, built.packed_avx2);
}

TEST(PreparedResourcesDeathTest, CreditsThatDisagreeWithThePlanAbort) {
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  Built b = granular_patch(PhaseSourceLaw::LegacyPoint);
  const dsp::StorageSize total = b.plan->resources.total;
  // A credit that is too large aborts too: eight spare bytes mean that plan and build disagree.
  // The statement runs in a child process, so the plan in this process is not used up, and its
  // slot can still be read further down.
  EXPECT_DEATH(
      {
        auto reservation = pool.reserve(total.bytes + 8, total.allocations);
        PreparedResources::build(b.plan->resources, b.layout,
                                 dsp::ResourceCredit(std::move(*reservation)));
      },
      "credit");
  // The program has four nodes, so a consumed layout that names three window slots does not fit
  // the plan.
  EXPECT_DEATH(PreparedResources::build(b.plan->resources, ConsumedLayout{3, 3, 2},
                                        dsp::ResourceCredit::unlimited()),
               "grain windows");
  GrainWindowSlotPlan slot = std::get<GrainWindowSlotPlan>(b.plan->resources.windows.slots[0]);
  EXPECT_DEATH(
      {
        auto reservation = pool.reserve(slot.total.bytes - 8, slot.total.allocations);
        dsp::ResourceCredit credit(std::move(*reservation));
        prepare_grain_window(slot, credit);
      },
      "grain-window reservation must match plan");
}

TEST(PreparedResources, NodeSeedsAreOdd) {
  EXPECT_EQ(node_state_seed(0, 0), 0x9E3779B9u);
  // Two different first arguments must not share a seed when the second is equal.
  EXPECT_NE(node_state_seed(0, 7), node_state_seed(1, 7));
  for (std::uint32_t v : {0u, 1u, 63u})
    for (std::uint32_t s : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(node_state_seed(v, s) & 1u, 1u);
  // The product wraps at 32 bits: 2 * 0x9E3779B9 keeps 0x3C6EF372. The exclusive or gives
  // 0xB9853919, which is already odd, so setting the low bit changes nothing here.
  EXPECT_EQ(node_state_seed(1, 1), ((2u * 0x9E3779B9u) ^ 0x85EBCA6Bu) | 1u);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(PreparedResources, ThePlanChargesExactlyTheHeapBlocksTheBuildMakes) {
  dsp::ResourcePool pool(dsp::ResourceLimits{1 << 26, 4096});
  Built b = granular_patch(PhaseSourceLaw::Moment20);
  const dsp::StorageSize total = b.plan->resources.total;
  auto reservation = pool.reserve(total.bytes, total.allocations);
  ASSERT_TRUE(reservation);
  // The pool, the reservation and the credit are set up before the counter starts, so that only
  // the allocations of the build are counted.
  dsp::ResourceCredit credit(std::move(*reservation));
  std::size_t allocations = 0;
  std::size_t bytes = 0;
  {
    testing_support::AllocationCounter counter;
    const PreparedResources resources =
        PreparedResources::build(b.plan->resources, b.layout, std::move(credit));
    // The figures are copied out while the counter is alive, since it ends with this scope.
    allocations = counter.allocations();
    bytes = counter.requested_bytes();
  }
  // Besides the plan: the three per-node and per-bank lists the consumed layout names.
  const std::size_t lists = 4 * sizeof(std::optional<dsp::SharedBacking<PreparedGrainWindow>>) +
                            4 * sizeof(std::optional<comb_memory::CombLayout>) +
                            2 * sizeof(PreparedMixture);
  // The plan does not charge the three lists, so they are added by hand. A new allocation inside
  // the build breaks this equality until the plan charges it too.
  EXPECT_EQ(allocations, total.allocations + 3);
  EXPECT_EQ(bytes, total.bytes + lists);
}

}  // namespace
}  // namespace synth

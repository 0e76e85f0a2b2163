// The first compile stages: schema rules and structural validation, the node plan with its
// node laws, asset planning with prepared-bank reuse, and the parameter value lists.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dsp/memory/resources.h"
#include "patch_builders.h"
#include "synth/asset_plan.h"
#include "synth/host_plan.h"
#include "synth/node_plan.h"
#include "synth/parameter_value_list.h"
#include "synth/patch_validation.h"

namespace synth {
namespace {

using testing_patch::node_of;
using testing_patch::spectrum;
using testing_patch::wavetable;

// An oscillator into the output: the smallest patch that compiles.
ModularPatch base_patch(std::uint32_t schema = 27) {
  // Index 0 is the oscillator with id 1 and index 1 the output with id 2. The case tables edit
  // nodes by these positions, so the order must stay; the schema is set before a row's edit runs.
  ModularPatch patch;
  patch.schema_version = schema;
  patch.nodes = {node_of(1, NodeKindCode::Oscillator), node_of(2, NodeKindCode::Output)};
  patch.output_node = NodeId{2};
  return patch;
}

// Success maps to the empty string, so an empty message in a case table means that the patch must
// be accepted.
std::string message_of(const std::expected<ModularPatch, CompileError>& r) {
  return r ? std::string() : std::string(r.error().message());
}
// The same rule for validate_patch, whose success value is a prepared tuning instead of a patch.
std::string message_of(const std::expected<PreparedTuning, CompileError>& r) {
  return r ? std::string() : std::string(r.error().message());
}

struct SchemaCase {
  const char* what;
  std::uint32_t schema;
  std::function<void(ModularPatch&)> edit;
  const char* message;  // empty: accepted
};

TEST(PatchSchema, LegacyRoadChecksTheFeatureTableAndRaisesToTheCurrentSchema) {
  const SchemaCase cases[] = {
      {"comb resonator at 26", 26,
       [](ModularPatch& p) { p.nodes.push_back(node_of(3, NodeKindCode::CombResonator)); },
       "schema before 27 cannot contain comb-resonator semantics"},
      {"higher threshold first", 25,
       [](ModularPatch& p) {
         // The patch holds both a wavefolder and precise controls, but only one message can come
         // back. The row fixes which one: the precise-control message wins.
         p.nodes.push_back(node_of(3, NodeKindCode::Wavefolder));
         p.precise_controls = true;
       },
       "schema before 26 cannot contain precise-control semantics"},
      {"negative zero transpose is tuning", 4, [](ModularPatch& p) { p.master.transpose = -0.0f; },
       "schema before 5 cannot contain tuning semantics"},
      {"positive zeros are no tuning", 4,
       [](ModularPatch& p) {
         // These zeros differ from the row above in the sign bit. As -0.0f == 0.0f is true, a
         // plain comparison with zero could not refuse one and accept the other.
         p.master.transpose = 0.0f;
         p.master.fine = 0.0f;
       },
       ""},
      {"wide macro id at 28", 28,
       [](ModularPatch& p) {
         // The last field is the macro's identity, and 8 is what needs schema 29 here. The mapping
         // rows of the next test use identity 0 and pass at schema 27.
         p.macros.push_back(PatchMacro{"m", {}, {0.0f}, 8});
       },
       "schema before 29 cannot contain wide macro identities"},
      {"additive contour port at 6", 6,
       [](ModularPatch& p) {
         // A cable names its source first, then its target, each as node and port. This one runs
         // from the oscillator's output 0 to input 4 of the additive node.
         p.nodes.push_back(node_of(3, NodeKindCode::Additive, 1));
         p.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{3}, 4}});
       },
       "schema before 7 cannot contain DAHDSR contour semantics"},
      {"schema 0", 0, [](ModularPatch&) {}, "unsupported schema 0"},
      {"schema 1 filter bank", 1,
       [](ModularPatch& p) { p.nodes.push_back(node_of(3, NodeKindCode::FilterBank, 4)); },
       "schema 1 cannot contain newer nodes, assets or render quality"},
      {"schema 2 filter bank", 2,
       [](ModularPatch& p) { p.nodes.push_back(node_of(3, NodeKindCode::FilterBank, 4)); },
       "schema 2 cannot contain newer ladder filters or filter banks"},
      {"schema 3 filter bank", 3,
       [](ModularPatch& p) { p.nodes.push_back(node_of(3, NodeKindCode::FilterBank, 4)); },
       "schema 3 cannot contain schema 4 filter banks"},
      {"schema 3 ladder", 3,
       [](ModularPatch& p) { p.nodes.push_back(node_of(3, NodeKindCode::LadderFilter)); }, ""},
  };
  for (const SchemaCase& c : cases) {
    ModularPatch patch = base_patch(c.schema);
    c.edit(patch);
    // Taken after the edit, so the comparison below shows what the upgrade itself does to its
    // argument. Only the schema number is compared.
    const ModularPatch before = patch;
    const auto upgraded = upgrade_legacy_patch(patch);
    EXPECT_EQ(message_of(upgraded), c.message) << c.what;
    EXPECT_EQ(patch.schema_version, before.schema_version) << c.what;  // never changed
    // An accepted patch comes out at 27 whatever legacy schema it began with, so the rows at 3 and
    // 4 both end there. That is not the highest schema validate_patch takes, which is 46.
    if (upgraded) {
      EXPECT_EQ(upgraded->schema_version, 27u) << c.what;
      EXPECT_EQ(upgraded->nodes.size(), patch.nodes.size()) << c.what;
    }
  }
}

// Many rows come in pairs on the two sides of a limit, such as 512 and 513 cables, so an
// off-by-one in either direction fails one of them.
TEST(PatchSchema, CurrentRoadAppliesLawsLimitsAndSettingsInOrder) {
  // The count is captured by value because the returned closure outlives this call. Identities run
  // from 1 to n, so no duplicate hides the count check. The 128-node row has no Output node and
  // still passes: selecting the output is checked later, by plan_nodes.
  auto nodes = [](std::size_t n) {
    return [n](ModularPatch& p) {
      p.nodes.clear();
      for (std::uint32_t i = 0; i < n; ++i) p.nodes.push_back(node_of(i + 1, NodeKindCode::Vca));
    };
  };
  // One cable repeated n times. The row with 512 passes, so validate_patch does not refuse
  // repeated cables.
  auto cables = [](std::size_t n) {
    return [n](ModularPatch& p) { p.cables.assign(n, Cable{{NodeId{1}, 0}, {NodeId{2}, 0}}); };
  };
  // Identities run from 0 to n - 1, so nine macros include identity 8. The macro rows therefore
  // use schema 29, where a wide identity is allowed and only the count can fail.
  auto macros = [](std::size_t n) {
    return [n](ModularPatch& p) {
      for (std::uint32_t i = 0; i < n; ++i) p.macros.push_back(PatchMacro{"m", {}, {0.0f}, i});
    };
  };
  // Binary64 FM needs both of these laws. With them set, the rows at 45 and 46 differ only in
  // their schema.
  auto wide = [](ModularPatch& p) {
    p.binary64_signals = true;
    p.binary64_parameters = true;
  };
  const SchemaCase cases[] = {
      {"128 nodes", 27, nodes(128), ""},
      {"129 nodes", 27, nodes(129), "expected 1..=128 nodes and at most 512 cables"},
      {"no nodes", 27, nodes(0), "expected 1..=128 nodes and at most 512 cables"},
      {"512 cables", 27, cables(512), ""},
      {"513 cables", 27, cables(513), "expected 1..=128 nodes and at most 512 cables"},
      {"8 macros", 29, macros(8), ""},
      {"9 macros", 29, macros(9), "at most 8 macros"},
      {"128-byte name", 27, [](ModularPatch& p) { p.name.assign(128, 'a'); }, ""},
      {"129-byte name", 27, [](ModularPatch& p) { p.name.assign(129, 'a'); },
       "name exceeds 128 bytes"},
      {"schema 46", 46, [](ModularPatch&) {}, ""},
      {"schema 47", 47, [](ModularPatch&) {}, "unsupported schema 47"},
      {"binary64 FM at 45", 45,
       [&](ModularPatch& p) {
         wide(p);
         p.nodes.push_back(node_of(3, NodeKindCode::FmOperator));
         p.nodes.back().binary64_fm = true;
       },
       "patch schema predates binary64 FM operation"},
      {"binary64 FM at 46", 46,
       [&](ModularPatch& p) {
         wide(p);
         p.nodes.push_back(node_of(3, NodeKindCode::FmOperator));
         p.nodes.back().binary64_fm = true;
       },
       ""},
      {"binary64 FM without laws", 46,
       [&](ModularPatch& p) {
         // The wide laws are left out at a schema that accepts the FM flag, so their absence is
         // the one reason for the refusal.
         p.nodes.push_back(node_of(3, NodeKindCode::FmOperator));
         p.nodes.back().binary64_fm = true;
       },
       "binary64 FM numerics require binary64 graph and parameter laws"},
      {"macro value 1.5", 27,
       [](ModularPatch& p) {
         // 1.5f is already binary32, so its precision is right and its range is what fails, under
         // the same message. The next row shows that 1.0 itself is allowed.
         p.macros.push_back(PatchMacro{"m", {}, {1.5f}, 0});
       },
       "mapping scalar precision must match its saved mapping law"},
      {"macro value 1.0", 27,
       [](ModularPatch& p) {
         p.macros.push_back(PatchMacro{"m", {}, {1.0f}, 0});
       },
       ""},
      {"binary64 depth under a binary32 law", 27,
       [](ModularPatch& p) {
         // The missing f suffix matters: 0.5 selects the double alternative of the depth, while
         // the patch still has its default binary32 mapping law.
         p.macros.push_back(PatchMacro{"m", {MacroRoute{{0.5}, {}}}, {0.0f}, 0});
       },
       "mapping scalar precision must match its saved mapping law"},
      {"NaN cable offset", 27,
       [](ModularPatch& p) {
         // The fourth field is the offset. A NaN of the right type is refused with the precision
         // message too.
         p.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, {1.0f}, {NAN}});
       },
       "mapping scalar precision must match its saved mapping law"},
      {"binary64 target with a binary32 node", 46,
       [&](ModularPatch& p) {
         wide(p);
         p.precise_controls = true;
         p.binary64_targets = true;
         // Starts at 1 on purpose: node 0 keeps its default domain, and one node that disagrees
         // with the patch's binary64 targets is enough for a refusal.
         for (std::size_t i = 1; i < p.nodes.size(); ++i)
           p.nodes[i].parameters.set_domain(ParameterDomain::Binary64);
       },
       "parameter map precision does not match saved target precision"},
      {"moment law at 32", 32,
       [](ModularPatch& p) { p.nodes[0].phase_source_law = PhaseSourceLaw::Moment20; },
       "patch schema predates its phase-source reconstruction law"},
      {"moment law at 31", 31,
       [](ModularPatch& p) { p.nodes[0].phase_source_law = PhaseSourceLaw::Moment20; },
       "schema before 32 cannot contain phase-source reconstruction semantics"},
      {"render quality 2", 27, [](ModularPatch& p) { p.render_quality = 2; }, ""},
      {"render quality 3", 27, [](ModularPatch& p) { p.render_quality = 3; },
       "expected render quality 0..=2"},
      {"render quality after limits", 27,
       [](ModularPatch& p) {
         // Two faults at once: the quality is above 2 and the name is one byte too long. The name
         // is the one reported, which fixes the order of the two checks.
         p.render_quality = 3;
         p.name.assign(129, 'a');
       },
       "name exceeds 128 bytes"},
      {"voice settings", 27, [](ModularPatch& p) { p.voice.attack_ms = 0.4999f; },
       "invalid voice envelope Attack: 0.4999"},
      {"glide controls", 27,
       [](ModularPatch& p) {
         p.mono = MonoControls{GlideLaw::Exponential, 0.0f, 5.0f, 1, 0, 1, 0};
       },
       "invalid monophonic glide controls"},
      {"master transpose", 27, [](ModularPatch& p) { p.master.transpose = 97.0f; },
       "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"},
      {"duplicate ids last", 27,
       [](ModularPatch& p) { p.nodes.push_back(node_of(1, NodeKindCode::Vca)); },
       "duplicate node identity"},
  };
  for (const SchemaCase& c : cases) {
    ModularPatch patch = base_patch(c.schema);
    c.edit(patch);
    EXPECT_EQ(message_of(validate_patch(patch)), c.message) << c.what;
  }
}

// 1300 cents lies beyond the limit of 1200. The test looks at the variant alternative because the
// message text alone does not show which kind of error carries it.
TEST(PatchSchema, MasterAndTuningFailuresAreTheTuningCase) {
  ModularPatch patch = base_patch();
  patch.master.fine = 1300.0f;
  const auto result = validate_patch(patch);
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<CompileError::Tuning>(result.error().value));
}

// --- node plan -------------------------------------------------------------------------

std::expected<NodePlan, CompileError> plan(const ModularPatch& patch) {
  // Calls plan_nodes without validate_patch in front, so the rows below see only what planning
  // itself checks. Asset failures come back through the same result, as in the row with the
  // missing wavetable bank.
  return plan_nodes(patch, nullptr, nullptr, AssetPreparers::standard());
}

// The nodes are authored as 9, 2, 5 and must be planned as 2, 5, 9. Each node's first output slot
// is the sum of the output counts of the nodes before it in that order.
TEST(NodePlan, PlansInIdentityOrderWithRunningOutputSlots) {
  ModularPatch patch;
  patch.nodes = {node_of(9, NodeKindCode::Vca), node_of(2, NodeKindCode::Oscillator),
                 node_of(5, NodeKindCode::Output)};
  patch.output_node = NodeId{5};
  const auto result = plan(patch);
  ASSERT_TRUE(result) << debug_text(result.error());
  ASSERT_EQ(result->nodes.size(), 3u);
  // Port counts are read from the node kinds and not written as numbers, so the expected slots
  // follow a change to a kind's ports.
  const std::uint64_t out2 = NodeKind{NodeKindCode::Oscillator}.output_ports().size();
  const std::uint64_t out5 = NodeKind{NodeKindCode::Output}.output_ports().size();
  const std::uint64_t out9 = NodeKind{NodeKindCode::Vca}.output_ports().size();
  EXPECT_EQ(result->nodes[0].id, NodeId{2});
  EXPECT_EQ(result->nodes[1].id, NodeId{5});
  EXPECT_EQ(result->nodes[2].id, NodeId{9});
  EXPECT_EQ(result->nodes[0].first_output, 0u);
  EXPECT_EQ(result->nodes[1].first_output, out2);
  EXPECT_EQ(result->nodes[2].first_output, out2 + out5);
  EXPECT_EQ(result->output_slots, out2 + out5 + out9);
  // The position of node 5 in the plan; in the patch's own list it sits at index 2. The stochastic
  // origin checked next is the node's id, 9, and not its plan position, 2.
  EXPECT_EQ(result->output_index, 1u);
  EXPECT_EQ(result->nodes[2].stochastic_origin, 9u);
  EXPECT_EQ(result->nodes[0].inputs.size(),
            NodeKind{NodeKindCode::Oscillator}.input_ports().size());
  // Defaults fill the rows nobody authored.
  EXPECT_EQ(values_as_f64(result->nodes[0].parameters, 1), std::vector<double>{1.0});
}

// The clock law is compared only when planning succeeds, so rows that expect a message leave it at
// its default.
struct LawCase {
  const char* what;
  std::function<void(ModularPatch&)> edit;
  const char* message;                // empty: plans
  ClockLaw law = ClockLaw::Ordinary;  // of node 1
};

TEST(NodePlan, NodeLawsAndSelectedOutput) {
  // The explicit reference return type is needed: with a deduced type the lambda would return a
  // copy, and the edits would never reach the patch.
  auto osc = [](ModularPatch& p) -> ModularPatchNode& { return p.nodes[0]; };
  const LawCase cases[] = {
      {"plain", [](ModularPatch&) {}, "", ClockLaw::Ordinary},
      {"binary64 tuning alone", [&](ModularPatch& p) { osc(p).binary64_tuning = true; },
       "binary64 oscillator tuning requires the accurate phase law"},
      {"accurate phase", [&](ModularPatch& p) { osc(p).accurate_phase = true; }, "",
       ClockLaw::AccuratePhase},
      {"accurate phase and tuning",
       [&](ModularPatch& p) {
         osc(p).accurate_phase = true;
         osc(p).binary64_tuning = true;
       },
       "", ClockLaw::AccuratePhaseWideTuning},
      {"binary64 precision",
       [&](ModularPatch& p) {
         // The three flags build on each other: accurate phase, then binary64 tuning, then
         // binary64 precision, each step giving its own clock law. The rows that skip a step,
         // tuning alone or precision without tuning, are refused.
         osc(p).accurate_phase = true;
         osc(p).binary64_tuning = true;
         osc(p).binary64_oscillator = true;
       },
       "", ClockLaw::WideOscillator},
      {"precision without tuning",
       [&](ModularPatch& p) {
         osc(p).accurate_phase = true;
         osc(p).binary64_oscillator = true;
       },
       "invalid ordinary oscillator clock, tuning or precision combination"},
      {"LFO phase on an oscillator", [&](ModularPatch& p) { osc(p).accurate_lfo_phase = true; },
       "accurate LFO phase law requires an LFO module"},
      {"moment law on an oscillator",
       [&](ModularPatch& p) { osc(p).phase_source_law = PhaseSourceLaw::Moment20; },
       "phase-source reconstruction law does not support this module kind"},
      {"output names a Vca",
       [](ModularPatch& p) {
         // Node 2 is still an Output, so the count is right. The selected id names a node of
         // another kind, which gives the same message as having two outputs.
         p.nodes.push_back(node_of(7, NodeKindCode::Vca));
         p.output_node = NodeId{7};
       },
       "exactly one selected Output node is required"},
      {"two outputs", [](ModularPatch& p) { p.nodes.push_back(node_of(7, NodeKindCode::Output)); },
       "exactly one selected Output node is required"},
      {"missing output", [](ModularPatch& p) { p.output_node = NodeId{40}; }, "missing node 40"},
      {"noise range",
       [](ModularPatch& p) {
         // Only the upper end is written; the start comes from its default. The order check must
         // therefore run on the values after defaults are filled in. The next row takes both ends
         // from defaults and plans.
         p.nodes.push_back(node_of(7, NodeKindCode::ColoredNoise, 1));
         p.nodes.back().parameters.write_binary32(ParameterKeyCode::HighCutoff, 0, 20.0f);
       },
       "noise approximation range start must precede end"},
      {"noise default range",
       [](ModularPatch& p) { p.nodes.push_back(node_of(7, NodeKindCode::ColoredNoise, 1)); }, ""},
      {"unknown parameter",
       [&](ModularPatch& p) {
         // Writing the key into the node's map succeeds; planning refuses it because an oscillator
         // has no such parameter.
         osc(p).parameters.write_binary32(ParameterKeyCode::Cutoff, 0, 1.0f);
       },
       "unsupported parameter ParameterKey { node: NodeId(1), parameter: Cutoff }"},
      {"level at its maximum",
       [&](ModularPatch& p) { osc(p).parameters.write_binary32(ParameterKeyCode::Level, 0, 4.0f); },
       ""},
      {"missing wavetable bank",
       [](ModularPatch& p) {
         p.nodes.push_back(node_of(7, NodeKindCode::Wavetable));
         p.nodes.back().kind.asset = 12;
       },
       "missing wavetable bank 12"},
  };
  for (const LawCase& c : cases) {
    ModularPatch patch = base_patch();
    c.edit(patch);
    const auto result = plan(patch);
    EXPECT_EQ(result ? std::string() : std::string(result.error().message()), c.message) << c.what;
    if (result) {
      // Added nodes use id 7, so the oscillator with id 1 stays first in identity order and index
      // 0 is the node whose law the row names.
      EXPECT_EQ(result->nodes[0].clock_law, c.law) << c.what;
    }
  }
}

TEST(NodePlan, ValuesOutsideTheirRowAreTypedValueErrors) {
  // The next binary32 value after 4, the smallest possible overshoot. The table above accepts
  // exactly 4.0, so together they show that the maximum is inclusive.
  const float above = std::nextafter(4.0f, 5.0f);
  ModularPatch patch = base_patch();
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Level, 0, above);
  auto result = plan(patch);
  ASSERT_FALSE(result);
  const ParameterAddress level{NodeId{1}, ParameterKey{ParameterKeyCode::Level, 0}};
  // Compares the whole error, so both the address and the offending value must be carried along
  // unchanged.
  EXPECT_EQ(result.error(), (CompileError{CompileError::InvalidValue32{level, above}}));
  EXPECT_EQ(debug_text(result.error()),
            "InvalidValue32 { key: ParameterKey { node: NodeId(1), parameter: Level }, value: "
            "4.0000005 }");

  patch = base_patch();
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Retrigger, 0, 0.5f);  // stepped
  result = plan(patch);
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<CompileError::InvalidValue32>(result.error().value));

  patch = base_patch();
  for (auto& node : patch.nodes) node.parameters.set_domain(ParameterDomain::Binary64);
  patch.binary64_targets = true;
  // Binary32 values just above 4 are about 4.8e-7 apart, so 4.000000001 would round to 4.0f and
  // pass. The refusal shows that the value is checked as a double.
  patch.nodes[0].parameters.write(ParameterKeyCode::Level, 0, ParameterValue{4.000000001});
  result = plan(patch);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (CompileError{CompileError::InvalidValue64{level, 4.000000001}}));
}

// --- asset planning --------------------------------------------------------------------

// Standard preparations that count themselves.
struct CountingPreparers {
  // The callbacks below capture this, so a copied object's callbacks would still count into the
  // original. Keep the object in place while its preparers are in use.
  int wavetables = 0;
  int spectra = 0;
  AssetPreparers preparers = AssetPreparers::standard();
  explicit CountingPreparers(dsp::ResourcePool* pool = nullptr) {
    AssetPreparers standard = AssetPreparers::standard();
    preparers.wavetable = [this, pool, standard](const WavetableBank& bank, Lease lease) {
      ++wavetables;
      // Replaces the caller's lease with a small one from the given pool, so the prepared bank
      // belongs to that pool. The credit test relies on this. The spectral callback passes its
      // lease on unchanged.
      if (pool != nullptr) lease = *pool->reserve(1, 1);
      return standard.wavetable(bank, std::move(lease));
    };
    preparers.spectral = [this, standard](const SpectralBank& bank, Lease lease) {
      ++spectra;
      return standard.spectral(bank, std::move(lease));
    };
  }
};

// Pairs prepared assets with the definitions they were made from, position by position, so the
// patch must be in the state it had when these assets were planned. The moment sources get one
// empty entry per wavetable.
AssetReuseSource reuse_of(const ModularPatch& patch, const UnlimitedAssets& assets) {
  AssetReuseSource source;
  source.wavetable_definitions = patch.wavetable_banks;
  source.spectral_definitions = patch.spectral_banks;
  source.sample_definitions = patch.sample_banks;
  source.wavetables = assets.wavetables;
  source.spectra = assets.spectra;
  source.samples = assets.samples;
  source.moment_sources.resize(assets.wavetables.size());
  return source;
}

TEST(AssetPlan, UnchangedBanksAreSharedAndOnlyAChangedBankIsPreparedAgain) {
  ModularPatch patch = base_patch();
  patch.wavetable_banks = {wavetable(1), wavetable(2)};
  patch.spectral_banks = {spectrum(4, 2, 3)};
  CountingPreparers counting;
  const auto first = plan_assets(patch, nullptr, counting.preparers);
  ASSERT_TRUE(first);
  EXPECT_EQ(counting.wavetables, 2);
  EXPECT_EQ(counting.spectra, 1);
  // The patch is edited below, while the reuse source must go on describing the banks as they were
  // first planned. Building it from this snapshot keeps those edits out of the comparison.
  const ModularPatch earlier = patch;
  const AssetReuseSource previous = reuse_of(earlier, *first);

  const auto again = plan_assets(patch, &previous, counting.preparers);
  ASSERT_TRUE(again);
  EXPECT_EQ(counting.wavetables, 2);
  EXPECT_EQ(counting.spectra, 1);
  // Pointer equality: the prepared bank itself is shared, not rebuilt with equal content.
  EXPECT_EQ(again->wavetables[1], first->wavetables[1]);

  // One sample of the second bank changes, so the count goes from 2 to 3: bank 0 keeps its
  // prepared object and only bank 1 gets a new one.
  patch.wavetable_banks[1].frames[0][7] = 0.5f;
  const auto edited = plan_assets(patch, &previous, counting.preparers);
  ASSERT_TRUE(edited);
  EXPECT_EQ(counting.wavetables, 3);
  EXPECT_EQ(edited->wavetables[0], first->wavetables[0]);
  EXPECT_NE(edited->wavetables[1], first->wavetables[1]);

  // The phase was 0.0f, which compares equal to -0.0f. Banks must be compared by their bits for
  // this edit to cause a new preparation.
  patch.spectral_banks[0].frames[1][2].phase = -0.0f;  // a different bit pattern
  ASSERT_TRUE(plan_assets(patch, &previous, counting.preparers));
  EXPECT_EQ(counting.spectra, 2);
}

TEST(AssetPlan, UnderACreditOnlyBanksOfTheSamePoolAreReusedAndSpectraAreSized) {
  dsp::ResourcePool mine(dsp::ResourceLimits{1 << 20, 64});
  dsp::ResourcePool other(dsp::ResourceLimits{1 << 20, 64});
  ModularPatch patch = base_patch();
  patch.wavetable_banks = {wavetable(1)};
  patch.spectral_banks = {spectrum(3, 5, 32)};
  patch.nodes.push_back(node_of(3, NodeKindCode::Wavetable));
  patch.nodes.back().kind.asset = 1;

  // A reservation of size zero ties the credit to this pool without using any of its budget.
  const dsp::ResourceCredit credit(*mine.reserve(0, 0));
  // The cast gives all three entries one type, without which the braced list could not be deduced.
  // The passes cover a bank leased from another pool, one with no pool lease and one from the
  // credit's own pool; only the last may be reused.
  for (dsp::ResourcePool* pool : {&other, static_cast<dsp::ResourcePool*>(nullptr), &mine}) {
    CountingPreparers counting(pool);
    const auto earlier = plan_assets(patch, nullptr, counting.preparers);
    ASSERT_TRUE(earlier);
    const AssetReuseSource previous = reuse_of(patch, *earlier);
    const auto planned = plan_assets_limited(patch, &previous, credit, counting.preparers);
    ASSERT_TRUE(planned);
    const bool reused = pool == &mine;
    EXPECT_EQ(planned->wavetables[0].reused != nullptr, reused);
    // A planned wavetable holds either the prepared bank to reuse or the definition to prepare
    // from, never both.
    EXPECT_EQ(planned->wavetables[0].definition == nullptr, reused);
    // No Moment20 node uses the bank.
    EXPECT_EQ(planned->moment_sources[0].form, PlannedMomentSource::Form::Absent);
    // The bank has 5 frames of 32 partials: 5 * (32 * 48 + 16) = 5 * 1552 = 7760 bytes. The size
    // is the same in all three passes, as the spectral bank is planned anew even when the
    // wavetable is reused.
    const dsp::StorageSize spectral{5 * (32 * 48 + 16), 6};
    EXPECT_EQ(planned->spectra[0].storage, spectral);
    // A reused bank adds nothing to the total, so in the last pass the total is the spectral
    // storage alone.
    const dsp::StorageSize table = reused ? dsp::StorageSize{} : planned->wavetables[0].storage;
    EXPECT_EQ(planned->total, (dsp::StorageSize{spectral.bytes + table.bytes,
                                                spectral.allocations + table.allocations}));
  }
  // Changed only after the loop, which expects no moment source. The wavetable node now asks for
  // one, so its bank gets a planned moment source.
  patch.nodes.back().phase_source_law = PhaseSourceLaw::Moment20;
  const auto moment = plan_assets_limited(patch, nullptr, credit, AssetPreparers::standard());
  ASSERT_TRUE(moment);
  EXPECT_EQ(moment->moment_sources[0].form, PlannedMomentSource::Form::Planned);
}

TEST(AssetPlan, ValidatorFailuresPassThroughAndNodesBindToBankPositions) {
  ModularPatch patch = base_patch();
  patch.wavetable_banks = {wavetable(5), wavetable(5)};
  auto r = plan(patch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "duplicate wavetable identity");

  patch.wavetable_banks = {wavetable(5), wavetable(6)};
  patch.spectral_banks = {spectrum(3, 1, 4)};
  patch.nodes.push_back(node_of(3, NodeKindCode::Wavetable));
  patch.nodes.back().kind.asset = 6;
  // The node's size is its partial count. It says 3 while the bank has 4, so planning fails until
  // the size is corrected below.
  patch.nodes.push_back(node_of(4, NodeKindCode::SpectralMorph, 3));
  patch.nodes.back().kind.asset = 3;
  r = plan(patch);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "spectral partial count does not match bank 3");
  patch.nodes.back().kind.size = 4;
  r = plan(patch);
  ASSERT_TRUE(r) << debug_text(r.error());
  EXPECT_TRUE(r->nodes[2].asset_bound);
  // The index is the bank's position in the patch's list, not its id: bank 6 comes second, after
  // bank 5.
  EXPECT_EQ(r->nodes[2].asset_index, 1u);
  EXPECT_FALSE(r->nodes[0].asset_bound);
}

// --- value lists -----------------------------------------------------------------------

TEST(ParameterValueLists, ConversionsMasksAndUnisonStarts) {
  // The second argument is how many values to take from the front, so only 0.1 is converted and
  // 2.0 is left out.
  const ParameterValueList wide{std::vector<double>{0.1, 2.0}};
  EXPECT_EQ(values_as_f32(wide, 1), std::vector<float>{0.1f});
  // Widening keeps the rounded binary32 value, about 0.1000000015, and does not restore the
  // decimal 0.1.
  EXPECT_EQ(values_as_f64(ParameterValueList{std::vector<float>{0.1f}}, 1),
            std::vector<double>{static_cast<double>(0.1f)});

  struct MaskCase {
    std::uint64_t n;
    std::vector<std::uint64_t> words;
  };
  for (const MaskCase& c :
       {MaskCase{100, {(std::uint64_t{1} << 36) - 1}}, MaskCase{128, {~std::uint64_t{0}}},
        MaskCase{130, {~std::uint64_t{0}, 3}}, MaskCase{64, {}}}) {
    // The masks cover the lanes after the first 64. For 100 lanes that is 163 / 64 - 1 = 1 word
    // with 36 bits set; for 130 it is 2 words, the last with 2 bits, which is 3; for 64 there is
    // none. The count must be at least 1, since zero would wrap around in the unsigned
    // subtraction.
    const std::size_t words = static_cast<std::size_t>((c.n + 63) / 64 - 1);
    EXPECT_EQ(lane_masks(c.n, words), c.words) << c.n;
  }

  const auto three = unison_start_states(3, 48000.0f, 1);
  ASSERT_EQ(three.size(), 3u);
  // Spreads run evenly from -1 to 1. A single oscillator has no such interval and sits at 0, as
  // checked below.
  EXPECT_EQ(three[0].spread, -1.0);
  EXPECT_EQ(three[1].spread, 0.0);
  EXPECT_EQ(three[2].spread, 1.0);
  EXPECT_EQ(three[0].h, 440.0f / 48000.0f);
  EXPECT_EQ(three[0].pole, 1.0f - 0.25f * (440.0f / 48000.0f));
  EXPECT_EQ(unison_start_states(1, 48000.0f, 0)[0].spread, 0.0);
  // A NaN rate is replaced by 8000 Hz instead of spreading into the state.
  EXPECT_EQ(unison_start_states(1, NAN, 0)[0].rate, 8000.0f);
}

TEST(ParameterValueLists, MappingPrecisionRoundTripRestoresBinary32Values) {
  ModularPatch patch = base_patch();
  patch.macros.push_back(PatchMacro{"m", {MacroRoute{{0.3f}, {}}}, {0.7f}, 0});
  patch.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, {0.1f}, {-0.0f}});
  // Each binary32 value is exact as a double, so widening and then narrowing must give back the
  // same bits.
  set_mapping_precision(patch, true);
  EXPECT_TRUE(patch.binary64_mappings);
  EXPECT_EQ(std::get<double>(patch.macros[0].value.value), static_cast<double>(0.7f));
  set_mapping_precision(patch, false);
  EXPECT_EQ(std::get<float>(patch.macros[0].value.value), 0.7f);
  EXPECT_EQ(std::get<float>(patch.macros[0].routes[0].depth.value), 0.3f);
  // Compared as bits because 0.0f == -0.0f would hide a lost sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<float>(patch.cables[0].offset.value)),
            std::bit_cast<std::uint32_t>(-0.0f));
}

TEST(ParameterValueLists, IdleGrainsAndFrameValueRanges) {
  const std::vector<Grain> grains = idle_grain_states(5);
  ASSERT_EQ(grains.size(), 5u);
  // A vector may hold more room than its size; the test demands exactly five, with no spare
  // storage.
  EXPECT_EQ(grains.capacity(), 5u);
  for (const Grain& g : grains) {
    EXPECT_FALSE(g.active);
    EXPECT_EQ(g.position, 0.0);
    EXPECT_EQ(g.age, 0u);
    EXPECT_EQ(g.window.width, 0.5);
    EXPECT_EQ(g.window.peak, 0.5);
    EXPECT_EQ(g.window.edge, 0.1353352832366127);
    EXPECT_EQ(g.window.edge, std::exp(-2.0));
    EXPECT_EQ(g.window.generation, 0u);
    EXPECT_EQ(g.rate_factor, 1.0);
    EXPECT_EQ(g.gain * g.left_gain * g.right_gain, 1.0);
  }

  // A constant frame, a sine of amplitude 0.5 and a frame with one outlying sample: each
  // range encloses the frame's samples, and only just for the constant.
  std::vector<double> constant(16, 0.25), sine(16), broken(16, -0.5);
  // Sixteen samples span one full period, so j = 4 and j = 12 land on the peaks, 0.5 and -0.5, and
  // the range must reach both.
  for (std::size_t j = 0; j < 16; ++j) sine[j] = 0.5 * std::sin(6.283185307179586 * j / 16.0);
  broken[0] = 1.0;
  std::vector<dsp::PeriodicTable> frames;
  for (const auto* samples : {&constant, &sine, &broken})
    frames.push_back(dsp::PeriodicTable::from_samples(16, *samples));
  const std::vector<dsp::Enclosure> ranges = frame_value_ranges(frames, 3);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges.capacity(), 3u);
  EXPECT_LE(ranges[0].lower, 0.25);
  EXPECT_GE(ranges[0].upper, 0.25);
  EXPECT_NEAR(ranges[0].upper - ranges[0].lower, 0.0, 1e-12);
  EXPECT_LE(ranges[1].lower, -0.5);
  EXPECT_GE(ranges[1].upper, 0.5);
  // The bound may exceed the true peak of 0.5 but must stay useful, so it is capped at 0.6.
  EXPECT_LT(ranges[1].upper, 0.6);
  EXPECT_LE(ranges[2].lower, -0.5);
  EXPECT_GE(ranges[2].upper, 1.0);
  EXPECT_EQ(frame_value_ranges(frames, 1).size(), 1u);
}

TEST(ParameterValueListsDeath, ReadingABinary64ListAsBinary32Aborts) {
  const ParameterValueList wide{std::vector<double>{1.0}};
  // Unlike values_as_f32, which converts a binary64 list, this accessor demands that the list is
  // stored as binary32.
  EXPECT_DEATH(values_binary32(wide, 1), "parameter value list is not binary32");
  EXPECT_DEATH(values_as_f64(wide, 2), "parameter value index out of bounds");
  std::vector<dsp::PeriodicTable> one;
  one.push_back(dsp::PeriodicTable::from_samples(16, std::vector<double>(16, 0.0)));
  EXPECT_DEATH(frame_value_ranges(one, 2), "frame value ranges: index out of range");
  // Quality 3 is the first value past the range 0 to 2 that validate_patch accepts.
  EXPECT_DEATH(internal_sample_rate(48000.0f, 3), "render quality within the factor table");
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(NodePlanDeath, PlanningInvariantsAbortWithTheirTexts) {
  const ModularPatchNode oscillator = node_of(1, NodeKindCode::Oscillator);
  // Asking for the default of a parameter the kind does not have aborts, whereas such a key
  // authored in a patch gives an ordinary compile error.
  EXPECT_DEATH(value_or_default(oscillator, oscillator.kind, ParameterKeyCode::LoopMode),
               "node parameter row of its kind");
  ModularPatch patch = base_patch();
  patch.wavetable_banks = {wavetable(1)};
  AssetPreparers broken = AssetPreparers::standard();
  // Reports success but hands over an empty asset. Planning must abort here and not pass a missing
  // bank on as a prepared one.
  broken.wavetable = [](const WavetableBank&, Lease) {
    return Preparation<PreparedWavetableBank>(SharedAsset<PreparedWavetableBank>());
  };
  EXPECT_DEATH((void)plan_assets(patch, nullptr, broken), "validated wavetable construction shape");
}

}  // namespace
}  // namespace synth

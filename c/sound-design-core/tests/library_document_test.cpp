/*
 * Checks the raising steps on small hand-built patches, where the node kinds, authored schema,
 * quality and gain are chosen per case, and then on the real factory presets. The synthetic
 * patches pin down flags, schema numbers, levels and gains exactly. The factory tests go further
 * and compile the result, and one of them renders a note to show that the gain reaches the output.
 * The death tests cover presets whose source count breaks the invariant.
 */
#include "sound_design/library_document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include <cmath>
#include <vector>

#include "synth/compile_error.h"
#include "synth/modular_instrument.h"
#include "synth/program.h"

namespace sound_design {
namespace {

using synth::ModularPatch;
using synth::NodeKind;
using synth::NodeKindCode;
using synth::ParameterKeyCode;

// Node ids count up from 1 in list order, so the node at index 0 has id 1; the cable and route
// tests rely on this. The default schema of 27 lies below each upgrade step, so the resulting
// version comes from the steps alone.
ModularPatch patch_of(std::initializer_list<NodeKindCode> kinds, std::uint32_t schema = 27) {
  ModularPatch patch;
  patch.schema_version = schema;
  std::uint32_t id = 1;
  for (NodeKindCode kind : kinds) patch.nodes.push_back({synth::NodeId{id++}, NodeKind{kind, 1}, {}});
  return patch;
}

// Reading the value as a double also checks the widening: std::get throws if the level is still
// held as a float. A missing level gives -1.0, which no test expects.
double level_of(const ModularPatch& patch, std::size_t node) {
  auto value = patch.nodes[node].parameters.get(ParameterKeyCode::Level, 0);
  EXPECT_TRUE(value.has_value());
  return value ? std::get<double>(value->value) : -1.0;
}

TEST(LibraryDocument, SchemaFollowsTheUpgradedNodes) {
  struct Case {
    std::initializer_list<NodeKindCode> kinds;
    std::uint32_t authored;
    std::uint32_t expected;
  };
  // The filter row ends at 44 rather than 42 because the mapping step applies to all patches. The
  // rows authored at 47 show that a newer schema is never lowered.
  const Case cases[] = {
      {{NodeKindCode::Mixer, NodeKindCode::Output}, 27, 44},
      {{NodeKindCode::Oscillator, NodeKindCode::Output}, 27, 45},
      {{NodeKindCode::LadderFilter}, 27, 44},
      {{NodeKindCode::FmOperator}, 27, 46},
      {{NodeKindCode::Mixer}, 47, 47},
      {{NodeKindCode::FmOperator, NodeKindCode::Oscillator}, 47, 47},
  };
  for (const Case& c : cases) {
    ModularPatch patch = patch_of(c.kinds, c.authored);
    raise_to_current(patch, 0, kKeepRenderQuality);
    EXPECT_EQ(patch.schema_version, c.expected) << c.authored;
  }
}

TEST(LibraryDocument, EveryPatchGetsTheBinary64GraphFlags) {
  ModularPatch patch = patch_of({NodeKindCode::Mixer, NodeKindCode::Output});
  // 0.1f has no exact binary form, so the check below can tell a widened float from the double
  // 0.1.
  patch.nodes[0].parameters.write_binary32(ParameterKeyCode::Level, 0, 0.1f);
  raise_to_current(patch, 0, kKeepRenderQuality);
  EXPECT_TRUE(patch.precise_controls);
  EXPECT_TRUE(patch.binary64_signals);
  EXPECT_TRUE(patch.binary64_parameters);
  EXPECT_TRUE(patch.binary64_targets);
  EXPECT_TRUE(patch.binary64_mappings);
  EXPECT_EQ(patch.schema_version, 44u);
  EXPECT_EQ(patch.nodes[0].parameters.domain(), synth::ParameterDomain::Binary64);
  EXPECT_EQ(level_of(patch, 0), static_cast<double>(0.1f));  // widened exactly
  EXPECT_EQ(patch.voice.voice_gain, 0.5f);
}

TEST(LibraryDocument, NodeFlagsFollowTheirKinds) {
  ModularPatch patch = patch_of({NodeKindCode::Oscillator, NodeKindCode::StateVariableFilter,
                                 NodeKindCode::FunctionGenerator, NodeKindCode::FmOperator,
                                 NodeKindCode::Lfo});
  raise_to_current(patch, 0, kKeepRenderQuality);
  const auto& n = patch.nodes;
  EXPECT_TRUE(n[0].accurate_phase && n[0].binary64_tuning && n[0].binary64_oscillator);
  EXPECT_TRUE(n[1].binary64_filter);
  EXPECT_TRUE(n[2].binary64_function);
  EXPECT_TRUE(n[3].binary64_fm);
  // The LFO belongs to no upgraded kind and must come through with these flags unset.
  EXPECT_FALSE(n[4].accurate_phase || n[4].binary64_filter || n[4].binary64_function ||
               n[4].binary64_fm);
  EXPECT_FALSE(n[3].accurate_phase);
}

TEST(LibraryDocument, VoiceGainByKind) {
  struct Case {
    std::uint8_t kind;
    float expected;
  };
  // Each expected value is the default gain of 0.5 times the kind's factor, for example 0.5 * 2.25
  // = 1.125 for kind 3. The products are exact in binary, so plain equality holds. Kind 28 lies
  // beyond the factory presets and takes the default factor of 1.
  const Case cases[] = {{0, 0.5f},  {1, 0.5f},  {2, 0.75f}, {3, 1.125f}, {4, 1.5f},
                        {5, 1.0f},  {6, 0.625f}, {21, 2.0f}, {25, 0.875f}, {28, 0.5f}};
  for (const Case& c : cases) {
    ModularPatch patch = patch_of({NodeKindCode::Mixer});
    raise_to_current(patch, c.kind, kKeepRenderQuality);
    EXPECT_EQ(patch.voice.voice_gain, c.expected) << int(c.kind);
  }
}

// The summed magnitude of a note on the compiled patch.
double loudness_of(const ModularPatch& patch) {
  // A compile failure is reported here and gives 0.0, which the caller's check on the base
  // loudness then stops before dividing.
  auto program = synth::compile_patch(patch);
  EXPECT_TRUE(program.has_value());
  if (!program) return 0.0;
  auto host = synth::ModularInstrument::build(std::move(*program), 48000.0f, 1);
  host->note_on(60, 0.0f, 1.0f);
  // 4096 frames at 48 kHz cover about 85 ms from the start of the note.
  std::vector<float> left(4096, 0.0f), right(4096, 0.0f);
  host->render(left, right);
  double sum = 0.0;
  for (std::size_t i = 0; i < left.size(); ++i) sum += std::abs(left[i]) + std::abs(right[i]);
  return sum;
}

TEST(LibraryDocument, TheVoiceGainIsWhatTheNotesPlayAt) {
  // The state-variable voice doubles its authored gain of 0.5.
  const ModularPatch raised = factory_library_document(5);
  // The copy differs from the raised document in its voice gain only, so the loudness ratio
  // isolates that one field: 1.0 against 0.5 gives 2.
  ModularPatch authored_gain = raised;
  authored_gain.voice.voice_gain = 0.5f;
  const double base = loudness_of(authored_gain);
  ASSERT_GT(base, 0.0);
  EXPECT_NEAR(loudness_of(raised) / base, 2.0, 1e-6);
}

TEST(LibraryDocument, GranularPresetLevelAndGain) {
  ModularPatch patch = patch_of({NodeKindCode::Granular, NodeKindCode::Output});
  raise_to_current(patch, 11, kKeepRenderQuality);
  // The default 0.5 times the factor 6; the level is overwritten separately, although this patch
  // never set one.
  EXPECT_EQ(patch.voice.voice_gain, 3.0f);
  EXPECT_EQ(level_of(patch, 0), 0.5);
}

TEST(LibraryDocument, NoisePresetGainFollowsRenderQuality) {
  struct Case {
    std::uint8_t authored_quality;
    std::uint8_t override_quality;
    float expected;
  };
  // The last two rows differ from their authored quality, proving that the gain follows the
  // override: authored 2 with override 1 gives 0.70710677, not 1.0.
  const Case cases[] = {{0, kKeepRenderQuality, 0.5f},
                        {1, kKeepRenderQuality, 0.70710677f},
                        {2, kKeepRenderQuality, 1.0f},
                        {2, 1, 0.70710677f},
                        {0, 2, 1.0f}};
  for (const Case& c : cases) {
    for (std::uint8_t kind : {16, 17}) {
      ModularPatch patch = patch_of({NodeKindCode::PhysicalNoise, NodeKindCode::Output});
      patch.render_quality = c.authored_quality;
      // A gain that matches no expected value, so a rule that multiplied instead of replacing
      // would be caught.
      patch.voice.voice_gain = 0.9f;
      raise_to_current(patch, kind, c.override_quality);
      EXPECT_EQ(patch.voice.voice_gain, c.expected);
      EXPECT_EQ(level_of(patch, 0), 0.23999999463558197);
    }
  }
}

TEST(LibraryDocument, InitialPatchIsRaised) {
  // The state-variable voice keeps the base patch's two oscillators.
  const ModularPatch patch = factory_library_document(5);
  // 45 comes from the oscillator step, and the gain of 1.0 is the authored 0.5 times the factor 2
  // for kind 5.
  EXPECT_EQ(patch.schema_version, 45u);
  EXPECT_EQ(patch.voice.voice_gain, 1.0f);
  EXPECT_EQ(current_library_document(0, 2).render_quality, 2);
  EXPECT_EQ(factory_library_document(0).render_quality, 0);
}

TEST(LibraryDocument, MappingScalarsAreWidenedWithTheLaw) {
  ModularPatch patch = patch_of({NodeKindCode::Lfo, NodeKindCode::Output});
  // The scalars start as floats; after raising, each must hold a double equal to its float widened
  // exactly. The cable joins ids 1 and 2, the two nodes made above.
  patch.cables.push_back({{synth::NodeId{1}, 0}, {synth::NodeId{2}, 0}, {0.1f}, {0.2f}});
  patch.modulation_routes.push_back({{synth::NodeId{1}, 0}, {}, {0.3f}, {0.0f}});
  patch.macros.push_back({"m", {{{0.4f}, {}}}, {0.5f}, 0});
  raise_to_current(patch, 0, kKeepRenderQuality);
  EXPECT_EQ(std::get<double>(patch.cables[0].scale.value), static_cast<double>(0.1f));
  EXPECT_EQ(std::get<double>(patch.cables[0].offset.value), static_cast<double>(0.2f));
  EXPECT_EQ(std::get<double>(patch.modulation_routes[0].scale.value), static_cast<double>(0.3f));
  EXPECT_EQ(std::get<double>(patch.macros[0].routes[0].depth.value), static_cast<double>(0.4f));
  EXPECT_EQ(std::get<double>(patch.macros[0].value.value), 0.5);
}

// The documents the synthesizer loads: each factory patch raised compiles, at the
// schema its newest law needs.
TEST(LibraryDocument, EveryFactoryDocumentCompiles) {
  // Indexed by kind. With the steps as they stand, 46 marks a preset with an FM operator, 45 one
  // with an oscillator but no FM operator, and 44 one with neither.
  constexpr std::uint32_t kSchema[28] = {45, 46, 44, 45, 45, 45, 44, 44, 44, 44, 44, 44, 44, 44,
                                         45, 45, 44, 44, 45, 45, 45, 45, 45, 45, 44, 46, 45, 45};
  for (std::uint8_t kind = 0; kind < 28; ++kind) {
    // For kinds 11, 16 and 17 this also exercises the single-source rule, since a wrong source
    // count would abort here.
    const ModularPatch patch = factory_library_document(kind);
    EXPECT_EQ(patch.schema_version, kSchema[kind]) << int(kind);
    auto program = synth::compile_patch(patch);
    EXPECT_TRUE(program.has_value())
        << int(kind) << ": " << (program ? "" : synth::debug_text(program.error()));
  }
}

TEST(LibraryDocumentDeathTest, PresetShapeIsAnInvariant) {
  auto raise = [](std::initializer_list<NodeKindCode> kinds, std::uint8_t kind) {
    ModularPatch patch = patch_of(kinds);
    raise_to_current(patch, kind, kKeepRenderQuality);
  };
  // Coloured and physical noise count together, so one of each is already a second source.
  EXPECT_DEATH(raise({NodeKindCode::ColoredNoise, NodeKindCode::PhysicalNoise}, 16),
               "noise factory must retain exactly one noise source");
  EXPECT_DEATH(raise({NodeKindCode::Mixer}, 17), "noise factory must retain its authored noise source");
  EXPECT_DEATH(raise({NodeKindCode::Mixer}, 11),
               "grain factory must retain its authored granular source");
  EXPECT_DEATH(raise({NodeKindCode::Granular, NodeKindCode::Granular}, 11),
               "grain factory must retain exactly one granular source");
}

}  // namespace
}  // namespace sound_design

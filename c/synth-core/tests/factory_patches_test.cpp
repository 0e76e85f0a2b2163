/*
 * Checks the built-in patches, from their list sizes and compilation down to single cables, routes
 * and generated samples. Helpers at the top turn a patch into text, build one from its number and
 * read one stored parameter; the table of shapes is indexed by that same number. Whole patches are
 * compared through their text, so the tests for equal builds, independent builds and twin pairs
 * rest on what describe prints. Later tests pin details by position in the node and cable lists,
 * so reordering a builder's lists can fail them even when the connections stay the same.
 */
#include "synth/factory_patches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

#include "synth/compile_error.h"
#include "synth/program.h"

namespace synth {
namespace {

using K = ParameterKeyCode;

// Every field of a patch as text, lists in their order, values by their bits, so that
// two patches are equal exactly when their texts are.
std::string describe(const ModularPatch& p) {
  std::ostringstream o;
  // Seventeen significant digits tell any two different binary64 numbers apart; the stream's
  // default of six would print 0.1234567 and 0.1234568 alike.
  o.precision(17);
  const auto value = [&](const MappingValue& v) {
    // The letter records the width, since the same number held as float and as double would
    // otherwise print the same text and hide a change of precision.
    std::visit([&](auto x) { o << (sizeof(x) == 4 ? "f" : "d") << x << ' '; }, v.value);
  };
  o << p.name << '|' << p.schema_version << '|' << p.output_node.value << '|'
    << int(p.render_quality) << '|' << p.precise_controls << p.binary64_signals
    << p.binary64_parameters << p.binary64_targets << p.binary64_mappings << p.accurate_adsr << '|'
    << p.voice.attack_ms << ' ' << p.voice.decay_ms << ' ' << p.voice.sustain << ' '
    << p.voice.release_ms << ' ' << p.voice.velocity_amount << ' ' << p.voice.voice_gain << '|'
    << std::to_underlying(p.mono.glide_law) << ' ' << p.mono.rise << ' ' << p.mono.fall << ' '
    << int(p.mono.legato) << int(p.mono.legato_velocity) << int(p.mono.glide_application)
    << int(p.mono.note_priority) << '|' << p.master.transpose << ' ' << p.master.fine << ' '
    << p.master.reference_hz.has_value() << p.tuning_table.has_value()
    << p.global_control_memory.has_value() << "\nnodes:";
  for (const ModularPatchNode& n : p.nodes) {
    o << '\n'
      << n.id.value << ' ' << to_string(n.kind) << ' ' << n.kind.asset << ' '
      << n.stochastic_origin.has_value() << n.source_filter_law.has_value()
      << int(n.phase_source_law) << n.accurate_lfo_phase << n.accurate_phase << n.binary64_tuning
      << n.binary64_oscillator << n.accurate_adsr << n.binary64_filter << n.binary64_function
      << n.binary64_fm << ':';
    if (const auto* values = n.parameters.binary32())
      for (const auto& e : *values) o << ' ' << int(e.key) << '/' << int(e.slot) << '=' << e.value;
    if (const auto* values = n.parameters.binary64())
      for (const auto& e : *values) o << ' ' << int(e.key) << '/' << int(e.slot) << "=d" << e.value;
  }
  o << "\ncables:";
  for (const Cable& c : p.cables) {
    o << '\n'
      << c.from.node.value << '.' << c.from.port << '>' << c.to.node.value << '.' << c.to.port
      << ' ';
    value(c.scale);
    value(c.offset);
  }
  o << "\nroutes:";
  for (const ModulationRoute& r : p.modulation_routes) {
    o << '\n'
      << r.source.node.value << '.' << r.source.port << '>' << r.target.node.value << ' '
      << to_string(r.target.parameter) << ' ';
    value(r.scale);
    value(r.offset);
  }
  o << "\nmacros:";
  for (const PatchMacro& m : p.macros) {
    o << '\n' << m.id << ' ' << m.name << ' ';
    value(m.value);
    for (const MacroRoute& r : m.routes) {
      o << r.target.node.value << ' ' << to_string(r.target.parameter) << ' ';
      value(r.depth);
    }
  }
  o << "\nassets:";
  for (const WavetableBank& b : p.wavetable_banks) {
    o << " wt" << b.id << '/' << b.frames.size();
    for (const auto& f : b.frames)
      for (float x : f) o << ' ' << x;
  }
  for (const SpectralBank& b : p.spectral_banks) {
    o << " sp" << b.id << '/' << b.frames.size();
    for (const auto& f : b.frames)
      for (const SpectralPartial& x : f) o << ' ' << x.ratio << ',' << x.level << ',' << x.phase;
  }
  for (const SampleAsset& s : p.sample_banks) {
    o << " smp" << s.id << ' ' << s.source_rate << ' ' << s.root_frequency << ' ' << s.looped
      << s.balanced_reads << int(s.channels) << ' ' << s.points.size();
    for (float x : s.points) o << ' ' << x;
  }
  return o.str();
}

// The number is cast without a range check, so callers keep it below kFactoryPatchCount;
// authored_factory_preset is the entry that accepts larger ones.
ModularPatch patch(std::uint8_t identity) {
  return build_factory_patch(static_cast<FactoryPatch>(identity));
}

// Gives the value stored on the node with this id, not a catalog default: a missing node and a
// parameter that was not written both give nullopt. A value stored as binary64 would make std::get
// throw.
std::optional<float> authored(const ModularPatch& p, std::uint32_t node, K key,
                              std::uint8_t lane = 0) {
  for (const ModularPatchNode& n : p.nodes) {
    if (n.id.value != node) continue;
    auto v = n.parameters.get(key, lane);
    if (!v) return std::nullopt;
    return std::get<float>(v->value);
  }
  return std::nullopt;
}

// One row of expected sizes. Rows are filled by position, so a new or moved field must be matched
// in each row of kShapes, and a row's index is the patch number.
struct Shape {
  const char* name;
  std::size_t nodes, cables, routes, macros;
  std::uint32_t output;
  std::uint8_t quality;
};

// The identity table: names byte for byte, list sizes, output node, render quality.
constexpr Shape kShapes[kFactoryPatchCount] = {
    {"Modular warm poly", 6, 5, 0, 1, 6, 0},
    {"Modular phase bell", 7, 7, 0, 1, 6, 2},
    {"Modular spectrum pad", 5, 5, 0, 1, 6, 2},
    {"Modular driven ladder", 6, 5, 0, 2, 6, 2},
    {"Modular spectral voice", 6, 5, 0, 2, 6, 2},
    {"Modular state-variable voice", 6, 6, 0, 2, 6, 2},
    {"Modular additive glass", 2, 1, 0, 1, 2, 1},
    {"Modular evolving additive contours", 2, 1, 0, 1, 2, 1},
    {"Modular spectral morph Polar", 3, 2, 0, 1, 2, 1},
    {"Modular spectral morph Cartesian", 3, 2, 0, 1, 2, 1},
    {"Modular stereo sample loop", 2, 2, 0, 1, 2, 0},
    {"Modular stereo grain cloud", 2, 2, 0, 1, 2, 0},
    {"Modular independent unison", 2, 2, 0, 1, 2, 1},
    {"Monophonic stacked lead", 2, 2, 0, 1, 2, 1},
    {"Modular Gated multi-segment motion", 6, 5, 0, 3, 6, 0},
    {"Modular OneShot multi-segment motion", 6, 5, 0, 3, 6, 0},
    {"Modular colored noise", 2, 1, 0, 1, 2, 0},
    {"Modular physical-Hz noise", 2, 1, 0, 1, 2, 0},
    {"Modular Exponential slew sequence", 8, 8, 0, 2, 6, 0},
    {"Sequential pitch routing", 12, 16, 0, 2, 6, 0},
    {"Three-row control sequence", 10, 13, 0, 2, 6, 0},
    {"Delayed pulse contours", 10, 10, 0, 2, 6, 0},
    {"Clocked control bank", 10, 10, 0, 2, 6, 0},
    {"Fractional sync lead", 7, 6, 0, 2, 6, 2},
    {"Shared-phase wave blend", 5, 7, 0, 2, 6, 0},
    {"Folded sine contours", 7, 5, 2, 2, 6, 0},
    {"Modulated partial contours", 8, 5, 3, 2, 6, 1},
    {"Project-synced eight-step sequence", 18, 19, 0, 1, 6, 0},
};

TEST(FactoryPatches, EveryIdentityHasItsShapeAndCompilesAsBuilt) {
  for (std::uint8_t id = 0; id < kFactoryPatchCount; ++id) {
    SCOPED_TRACE(int(id));
    const Shape& s = kShapes[id];
    const ModularPatch p = patch(id);
    EXPECT_EQ(p.name, s.name);
    EXPECT_EQ(p.nodes.size(), s.nodes);
    EXPECT_EQ(p.cables.size(), s.cables);
    EXPECT_EQ(p.modulation_routes.size(), s.routes);
    EXPECT_EQ(p.macros.size(), s.macros);
    EXPECT_EQ(p.output_node.value, s.output);
    EXPECT_EQ(p.render_quality, s.quality);
    EXPECT_EQ(p.schema_version, 27u);
    EXPECT_LE(p.nodes.size(), 18u);
    EXPECT_LE(p.cables.size(), 19u);
    EXPECT_LE(p.macros.size(), 3u);
    EXPECT_LT(p.name.size(), 64u);
    EXPECT_TRUE(p.precise_controls);
    EXPECT_FALSE(p.binary64_signals || p.binary64_parameters || p.binary64_targets ||
                 p.binary64_mappings || p.accurate_adsr);
    EXPECT_EQ(p.monophonic(), id == 13);
    std::size_t outputs = 0;
    for (const ModularPatchNode& n : p.nodes) {
      // Counts a node only if it is of kind Output and is also the one output_node names, so a
      // total of 1 rules out a dangling id, a wrong kind and a duplicate.
      outputs += n.kind.code == NodeKindCode::Output && n.id == p.output_node;
      const auto* values = n.parameters.binary32();
      // The loop below reads through this pointer, so a null must stop the test. It also pins that
      // factory patches hold their parameters as binary32.
      ASSERT_NE(values, nullptr);
      for (std::size_t i = 1; i < values->size(); ++i) {
        const auto& a = (*values)[i - 1];
        const auto& b = (*values)[i];
        // Strictly rising by key, then by slot, which also forbids duplicates: (key 4, slot 1) may
        // follow (4, 0) but not another (4, 1). Lists of zero or one entry pass without a
        // comparison.
        EXPECT_TRUE(a.key < b.key || (a.key == b.key && a.slot < b.slot))
            << "node " << n.id.value << " entry " << i;
      }
    }
    EXPECT_EQ(outputs, 1u);
    for (std::size_t m = 0; m < p.macros.size(); ++m) {
      EXPECT_EQ(p.macros[m].id, m);
      // The two noise patches store a macro position other than zero, because the slope reaches
      // the catalog default at that position; the end of the last test works this out.
      EXPECT_EQ(std::get<float>(p.macros[m].value.value),
                id == 16 || id == 17 ? 0.24914168f : 0.0f);
    }
    auto program = compile_patch(p);
    EXPECT_TRUE(program.has_value()) << (program ? "" : debug_text(program.error()));
  }
}

TEST(FactoryPatches, BuildsAreEqualAndIndependent) {
  for (std::uint8_t id = 0; id < kFactoryPatchCount; ++id) {
    ModularPatch a = patch(id);
    const ModularPatch b = patch(id);
    // The text of b is taken before a is changed, so a list or string shared between the two
    // builds would show up as a change in b.
    const std::string before = describe(b);
    EXPECT_EQ(describe(a), before) << int(id);
    a.nodes[0].parameters.write_binary32(K::Level, 0, 0.123f);
    a.macros[0].name = "changed";
    EXPECT_EQ(describe(b), before) << int(id);
  }
  EXPECT_EQ(describe(authored_factory_preset(0)), describe(warm_poly_patch()));
  // 28 is the first number past the table and 255 the largest 8-bit one; both fall back to the
  // warm poly patch, which 0 selects directly.
  EXPECT_EQ(describe(authored_factory_preset(28)), describe(warm_poly_patch()));
  EXPECT_EQ(describe(authored_factory_preset(255)), describe(warm_poly_patch()));
  EXPECT_EQ(describe(authored_factory_preset(23)), describe(fractional_sync_lead_patch()));
}

TEST(FactoryPatches, BasePatch) {
  const ModularPatch p = warm_poly_patch();
  for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(p.nodes[i].id.value, i + 1);
  EXPECT_EQ(p.nodes[0].parameters.size(), 2u);
  EXPECT_EQ(authored(p, 1, K::Fine), -7.0f);
  EXPECT_EQ(authored(p, 1, K::Level), 0.5f);
  EXPECT_EQ(p.nodes[2].parameters.size(), 0u);
  EXPECT_TRUE(p.modulation_routes.empty());
  EXPECT_TRUE(p.wavetable_banks.empty() && p.spectral_banks.empty() && p.sample_banks.empty());
  EXPECT_EQ(p.macros[0].name, "Brightness");
  EXPECT_EQ(p.voice.attack_ms, 5.0f);
  EXPECT_EQ(p.voice.release_ms, 250.0f);
  EXPECT_EQ(p.voice.voice_gain, 0.5f);
  // Envelope into the cutoff at 30, the filter into the left output.
  EXPECT_EQ(std::get<float>(p.cables[3].scale.value), 30.0f);
  EXPECT_EQ(p.cables[4].to, (Endpoint{NodeId{6}, 0}));
}

// Pairs of identities that differ only in what `align` sets back.
TEST(FactoryPatches, TwinIdentitiesDifferOnlyInTheirArgument) {
  // align may first check how b differs from a, and then sets those fields back, so that any
  // difference left in the text is one the pair should not have.
  struct Twin {
    std::uint8_t a, b;
    void (*align)(ModularPatch& b, const ModularPatch& a);
  };
  const Twin twins[] = {
      {12, 13,
       [](ModularPatch& b, const ModularPatch& a) {
         // These fields are checked one by one because the copy below wipes out every difference
         // in mono, wanted or not.
         EXPECT_EQ(b.mono.glide_law, GlideLaw::Linear);
         EXPECT_EQ(b.mono.rise, 24.0f);
         EXPECT_EQ(b.mono.fall, 48.0f);
         EXPECT_EQ((std::array{b.mono.legato, b.mono.legato_velocity, b.mono.glide_application,
                               b.mono.note_priority}),
                   (std::array<std::uint8_t, 4>{1, 0, 1, 0}));
         EXPECT_FALSE(a.monophonic());
         b.mono = a.mono;
       }},
      {14, 15,
       [](ModularPatch& b, const ModularPatch& a) {
         EXPECT_EQ(b.nodes[4].kind.extra, 0);  // OneShot
         EXPECT_EQ(a.nodes[4].kind.extra, 1);  // Gated
         b.nodes[4].kind.extra = 1;
       }},
      {8, 9, [](ModularPatch& b, const ModularPatch&) { b.nodes[0].kind.extra = 0; }},
      {16, 17,
       [](ModularPatch& b, const ModularPatch&) {
         EXPECT_EQ(b.nodes[0].kind.code, NodeKindCode::PhysicalNoise);
         b.nodes[0].kind.code = NodeKindCode::ColoredNoise;
       }},
  };
  for (const Twin& t : twins) {
    const ModularPatch a = patch(t.a);
    ModularPatch b = patch(t.b);
    EXPECT_NE(describe(a), describe(b));
    t.align(b, a);
    b.name = a.name;
    EXPECT_EQ(describe(a), describe(b)) << int(t.a) << " / " << int(t.b);
  }
}

TEST(FactoryPatches, PhaseBellNeedsItsUnitDelay) {
  ModularPatch p = phase_bell_patch();
  // The node goes together with cables 4 and 5, as the end of the erased range, 6, is excluded.
  // With the new cable, 7 - 2 + 1 = 6 cables remain.
  std::erase_if(p.nodes, [](const ModularPatchNode& n) { return n.id.value == 7; });
  // Operator 1 straight back into its own phase input.
  p.cables.erase(p.cables.begin() + 4, p.cables.begin() + 6);
  // The cable is copied from a fresh patch and only its source and scale are replaced, so its
  // target and offset stay as built.
  Cable loop = phase_bell_patch().cables[2];
  loop.from = Endpoint{NodeId{1}, 0};
  loop.scale = MappingValue{0.1f};
  p.cables.push_back(loop);
  auto program = compile_patch(p);
  ASSERT_FALSE(program.has_value());
  EXPECT_EQ(program.error().message(),
            "zero-delay feedback; insert UnitDelay in every feedback cycle");
}

TEST(FactoryPatches, StructuralDetails) {
  const ModularPatch pad = spectrum_pad_patch();
  std::vector<std::uint32_t> ids;
  for (const ModularPatchNode& n : pad.nodes) ids.push_back(n.id.value);
  // Id 5 is absent, so an id is not always position plus one: here nodes[4] has id 6.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4, 6}));

  const ModularPatch sv = state_variable_voice_patch();
  EXPECT_NE(sv.cables[4].from.port, sv.cables[5].from.port);
  EXPECT_EQ(sv.cables[5].to, (Endpoint{NodeId{6}, 1}));

  for (std::uint8_t id : {24, 25}) {
    const ModularPatch p = patch(id);
    for (const ModularPatchNode& n : p.nodes) EXPECT_NE(n.id.value, 2u) << int(id);
  }

  // The performance nodes nothing reads stay.
  for (auto [id, node] : {std::pair{23, 7u}, {20, 10u}, {21, 10u}, {22, 10u}}) {
    const ModularPatch p = patch(id);
    EXPECT_EQ(p.nodes.back().id.value, node);
    EXPECT_EQ(p.nodes.back().kind.code, NodeKindCode::Performance);
    for (const Cable& c : p.cables) EXPECT_NE(c.from.node.value, node) << int(id);
  }

  // The base patch's filter-to-output cable is gone where a Vca takes over.
  for (std::uint8_t id : {20, 21, 27}) {
    const ModularPatch p = patch(id);
    for (const Cable& c : p.cables)
      EXPECT_FALSE(c.from.node.value == 4 && c.to.node.value == 6) << int(id);
  }

  const ModularPatch synced = project_synced_sequence_patch();
  EXPECT_EQ(std::get<float>(synced.cables[4].scale.value), 8.0f);
  EXPECT_EQ(std::get<float>(synced.cables[4].offset.value), -0.5f);

  // Only oscillator 1 follows the held noise.
  std::size_t transposed = 0;
  const ModularPatch bank = clocked_control_bank_patch();
  for (const Cable& c : bank.cables)
    if (c.from.node.value == 7 && c.to.node.value <= 2) {
      // A held-noise cable to oscillator 2 would also pass the condition above and fail here; the
      // count afterwards makes sure that the cable to oscillator 1 exists at all.
      EXPECT_EQ(c.to.node.value, 1u);
      ++transposed;
    }
  EXPECT_EQ(transposed, 1u);

  // The curve bend travels 3 on segments 1..3.
  const ModularPatch gated = patch(14);
  const PatchMacro& bend = gated.macros[2];
  EXPECT_EQ(bend.name, "Curve bend");
  // The routes are indexed next, so their number must be certain. Segment 0 has no route: route i
  // drives segment i + 1.
  ASSERT_EQ(bend.routes.size(), 3u);
  for (std::uint8_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<float>(bend.routes[i].depth.value), 3.0f);
    EXPECT_EQ(bend.routes[i].target.parameter,
              (ParameterKey{K::SegmentCurve, std::uint8_t(i + 1)}));
  }

  const ModularPatch glass = additive_glass_patch();
  const PatchMacro& spectrum = glass.macros[0];
  // Partial 0 has no route, which leaves 31 of 32. Both ends fit a depth of 0.3 / (index + 1): 0.3
  // / 2 = 0.15 for index 1 and 0.3 / 32 = 0.009375 for index 31.
  ASSERT_EQ(spectrum.routes.size(), 31u);
  EXPECT_EQ(spectrum.routes.front().target.parameter.index, 1);
  EXPECT_EQ(std::get<float>(spectrum.routes.front().depth.value), 0.15f);
  EXPECT_EQ(std::get<float>(spectrum.routes.back().depth.value), 0.009375f);

  // The morph keeps the envelope values, not the glass partials.
  const ModularPatch morph = patch(8);
  EXPECT_FALSE(authored(morph, 1, K::PartialRatio, 0).has_value());
  EXPECT_EQ(authored(morph, 1, K::PartialDecay, 31), 195.0f);
  EXPECT_EQ(authored(morph, 1, K::Retrigger), 1.0f);

  for (std::uint8_t id : {16, 17}) EXPECT_EQ(patch(id).voice.velocity_amount, 0.0f);
  for (std::uint8_t id : {10, 11}) {
    const ModularPatch p = patch(id);
    EXPECT_EQ(p.sample_banks.size(), 1u);
    EXPECT_EQ(p.nodes[0].kind.asset, 1u);
    EXPECT_TRUE(p.wavetable_banks.empty() && p.spectral_banks.empty());
  }
}

TEST(FactoryPatches, GeneratedDataMatchesItsFormulas) {
  const ModularPatch pad = spectrum_pad_patch();
  ASSERT_EQ(pad.wavetable_banks.size(), 1u);
  const auto& frames = pad.wavetable_banks[0].frames;
  ASSERT_EQ(frames.size(), 3u);
  for (std::size_t j = 0; j < 2048; ++j) {
    const float sine = static_cast<float>(std::sin(2.0 * std::numbers::pi * double(j) / 2048.0));
    ASSERT_EQ(frames[0][j], 0.5f * sine) << j;
  }
  // Sample 1 of the frame with 32 partials, summed in long double and rounded to binary32 once at
  // the end; a sum kept in binary32 would gather rounding error and could miss the exact match.
  long double sum = 0.0L;
  for (int k = 1; k <= 32; ++k)
    sum +=
        std::sin(static_cast<long double>(k) * 2.0L * std::numbers::pi_v<long double> / 2048.0L) /
        k;
  EXPECT_EQ(frames[2][1], 0.5f * static_cast<float>(sum));
  EXPECT_NEAR(*std::max_element(frames[1].begin(), frames[1].end()), 0.837f, 0.001f);

  const ModularPatch glass = additive_glass_patch();
  // The ratios fit n * sqrt(1 + 0.0007 * n^2) with n = index + 1: n = 2 gives 2 * sqrt(1.0028) =
  // 2.002798, and n = 32 gives 32 * sqrt(1.7168) = 41.92855.
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialRatio, 0), 1.00035f);
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialRatio, 1), 2.002798f);
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialRatio, 31), 41.92855f);
  // The levels fit 0.4 / n^1.4: 2^1.4 is about 2.639, which gives 0.1515717, and 32^1.4 = 2^7 =
  // 128, which gives 0.003125.
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialLevel, 1), 0.1515717f);
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialLevel, 31), 0.003125f);
  EXPECT_FLOAT_EQ(*authored(glass, 1, K::PartialPhase, 6), 0.07f);
  for (std::uint8_t i = 1; i < 32; ++i)
    EXPECT_LT(*authored(glass, 1, K::PartialRatio, i - 1), *authored(glass, 1, K::PartialRatio, i));
  const ModularPatch contours = evolving_additive_contours_patch();
  EXPECT_FLOAT_EQ(*authored(contours, 1, K::PartialSustain, 31), 0.306066f);
  EXPECT_FLOAT_EQ(*authored(contours, 1, K::PartialAttack, 31), 11.3f);

  const ModularPatch morph = patch(9);
  ASSERT_EQ(morph.spectral_banks.size(), 1u);
  const auto& spectra = morph.spectral_banks[0].frames;
  ASSERT_EQ(spectra.size(), 5u);
  struct Partial {
    std::size_t frame, partial;
    float ratio, level, phase;
  };
  // The levels of frame 0 are 0.4 * -0.3 = -0.12 for the first partial and 0.4 * 0.3 / 2^1.4 =
  // 0.045472 for the second. Frame 1 stretches the first ratio to 1 + 0.00007.
  for (const Partial& e : {Partial{0, 0, 1.0f, -0.12f, 0.0f}, Partial{1, 0, 1.00007f, 0.165f, 0.0f},
                           Partial{0, 1, 2.0f, 0.045472f, -0.14f}}) {
    const SpectralPartial& got = spectra[e.frame][e.partial];
    EXPECT_FLOAT_EQ(got.ratio, e.ratio);
    EXPECT_NEAR(got.level, e.level, 1e-6f);
    EXPECT_FLOAT_EQ(got.phase, e.phase);
  }
  // Every third partial of a frame, shifted by the frame, is negative.
  for (std::size_t m = 0; m < 5; ++m)
    for (std::size_t h = 1; h <= 32; ++h)
      EXPECT_EQ(spectra[m][h - 1].level < 0.0f, (h - 1 + m) % 3 == 0) << m << ' ' << h;

  const ModularPatch loop = stereo_sample_loop_patch();
  const SampleAsset& sample = loop.sample_banks[0];
  EXPECT_EQ(sample.channels, 2);
  EXPECT_EQ(sample.source_rate, 48000u);
  EXPECT_EQ(sample.root_frequency, 220.0f);
  EXPECT_FALSE(sample.balanced_reads);
  // 48000 values are 24000 frames of two channels, half a second at 48000 Hz. In that time the 220
  // Hz tone runs 110 whole periods and the level contour exactly one.
  ASSERT_EQ(sample.points.size(), 48000u);
  for (std::size_t k = 0; k < 24000; ++k) {
    const double t = double(k) / 48000.0;
    const double e = 0.7 + 0.3 * std::cos(4.0 * std::numbers::pi * t);
    const double b = 2.0 * std::numbers::pi * 220.0 * t;
    const double left = e * (0.25 * std::sin(b) + 0.06 * std::sin(3.01 * b));
    const double right = e * (0.21 * std::sin(b + 0.31) + 0.05 * std::sin(4.03 * b));
    // Left lies at even and right at odd positions. The tolerance covers the rounding of the
    // stored binary32 values against the binary64 reference.
    ASSERT_NEAR(sample.points[2 * k], left, 1e-7) << k;
    ASSERT_NEAR(sample.points[2 * k + 1], right, 1e-7) << k;
  }
  // Written-out numbers do not depend on the formulas repeated above: at frame 0 the right channel
  // is 0.21 * sin(0.31) = 0.0640623.
  EXPECT_NEAR(sample.points[1], 0.0640623f, 1e-7f);
  EXPECT_NEAR(sample.points[2], 0.0123929f, 1e-7f);
  EXPECT_NEAR(sample.points[3], 0.0755840f, 1e-7f);

  // At its stored value the colour macro gives the catalog's default slope.
  const ModularPatch noise = colored_noise_patch();
  // The slope in effect is the stored slope plus the route's depth times the macro's position.
  const float slope =
      *authored(noise, 1, K::Slope) + std::get<float>(noise.macros[0].routes[0].depth.value) *
                                          std::get<float>(noise.macros[0].value.value);
  EXPECT_NEAR(slope, -3.0103f, 1e-5f);
  // The lookup gives an optional index into parameter_specs(), not the row itself, so the check
  // that follows must stop the test before the index is used.
  const auto row = noise.nodes[0].kind.parameter_spec(ParameterKey{K::Slope});
  ASSERT_TRUE(row.has_value());
  EXPECT_NEAR(slope, noise.nodes[0].kind.parameter_specs()[*row].default_value, 1e-5f);
}

}  // namespace
}  // namespace synth

// Nodes that derive settings from their controls only on a frame that reports a change
// (the contour stages, the partial banks' envelopes) must see the bases a mapping puts
// back when it takes a modulation route away, though no overlay is left to report it and
// the node may be settled: from then on the voice renders as one that had the base
// value all along.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_voice.h"
#include "voice_builders.h"

namespace synth {
namespace {

using testing_patch::BuiltVoice;
using testing_patch::expect_same_frames;
using testing_patch::kRoads;
using testing_patch::node_of;
using testing_patch::program_of;
using testing_patch::Road;
using testing_patch::RoadCase;
using testing_patch::stereo_frames;
using testing_patch::write_value;

constexpr float kRate = 48000.0f;
constexpr float kBase = 0.5f;
constexpr float kRouted = 0.375f;  // the constant the route adds to the base
constexpr std::size_t kSettle = 24000;
constexpr std::size_t kCompared = 1024;

// A node kind whose sustain (an envelope's or partial 0's) the route raises.
struct Kind {
  const char* name;
  NodeKindCode code;
  std::uint8_t size;
  ParameterKeyCode sustain;
  ParameterKeyCode decay;
  bool partials;  // the envelope shapes partial 0 by its amount
  bool spectral;  // reads a spectral bank
};

const Kind kKinds[] = {
    {"contour envelope", NodeKindCode::ContourEnvelope, 0, ParameterKeyCode::Sustain,
     ParameterKeyCode::Decay, false, false},
    {"additive partials", NodeKindCode::Additive, 1, ParameterKeyCode::PartialSustain,
     ParameterKeyCode::PartialDecay, true, false},
    {"spectral partials", NodeKindCode::SpectralMorph, 1, ParameterKeyCode::PartialSustain,
     ParameterKeyCode::PartialDecay, true, true},
};

// The node (0) into the output (1), and a constant node (2) whose route, when asked, adds
// to the sustain.
ModularPatch patch_of(const Kind& k, Road road, float sustain, bool routed) {
  const bool wide = road == Road::Binary64Parameters;
  ModularPatch p;
  ModularPatchNode node = node_of(1, k.code, k.size);
  ModularPatchNode output = node_of(2, NodeKindCode::Output);
  ModularPatchNode constant = node_of(3, NodeKindCode::Constant);
  if (wide) {
    for (ModularPatchNode* n : {&node, &output, &constant})
      n->parameters.set_domain(ParameterDomain::Binary64);
  }
  const auto set = [wide](ModularPatchNode& n, ParameterKeyCode key, float value) {
    write_value(n, key, value, wide);
  };
  set(node, k.sustain, sustain);
  set(node, k.decay, 20.0f);
  if (k.partials) set(node, ParameterKeyCode::PartialEnvelopeAmount, 1.0f);
  if (k.spectral) {
    node.kind.asset = 3;
    p.spectral_banks = {testing_patch::spectrum(3, 2, 1)};
  }
  set(constant, ParameterKeyCode::Value, kRouted);
  p.nodes = {std::move(node), std::move(output), std::move(constant)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  if (routed) {
    p.modulation_routes = {
        ModulationRoute{{NodeId{3}, 0}, {NodeId{1}, {k.sustain, 0}}, MappingValue{1.0f}}};
  }
  p.binary64_signals = road != Road::Binary32;
  p.binary64_parameters = wide;
  p.binary64_targets = wide;
  p.precise_controls = wide;
  if (road != Road::Binary32) p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

// A voice of `patch` that sounds its note for two settling spans, then the compared frames.
std::vector<float> settled_frames(const ModularPatch& patch) {
  BuiltVoice b(patch, kRate);
  b.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
  (void)stereo_frames(b.voice, 2 * kSettle);
  return stereo_frames(b.voice, kCompared);
}

TEST(OverlayRestore, ASettledNodeFollowsTheBaseAMappingPutsBack) {
  for (const RoadCase& r : kRoads) {
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << r.name);
      BuiltVoice live(patch_of(k, r.road, kBase, true), kRate);
      ASSERT_EQ(live.voice.nodes()[0].wide_controls.has_value(),
                r.road == Road::Binary64Parameters);
      live.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
      (void)stereo_frames(live.voice, kSettle);
      // Nothing moves, so once the overlay is gone no refresh has anything to report.
      ASSERT_EQ(live.voice.nodes()[0].active_mask(), 0u);
      ASSERT_EQ(live.voice.nodes()[0].summary_mask, 0u);

      // The mapping's program has no route, and the node gets no overlay in its place.
      const SharedProgram unrouted = program_of(patch_of(k, r.road, kBase, false));
      MappingVoiceEntry entry;
      entry.program = unrouted.clone();
      entry.overlays.resize(1);
      live.voice.install_mapping(entry, std::vector<std::uint64_t>{0});
      ASSERT_FALSE(live.voice.nodes()[0].overlay);
      (void)stereo_frames(live.voice, kSettle);
      const std::vector<float> got = stereo_frames(live.voice, kCompared);

      const std::vector<float> want = settled_frames(patch_of(k, r.road, kBase, false));
      // The route must matter: the sustain it raised renders otherwise.
      EXPECT_NE(settled_frames(patch_of(k, r.road, kBase + kRouted, false)), want);
      expect_same_frames(got, want, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace synth

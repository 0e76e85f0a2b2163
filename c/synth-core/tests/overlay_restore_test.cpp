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

namespace synth {
namespace {

using testing_patch::node_of;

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
ModularPatch patch_of(const Kind& k, bool binary64, float sustain, bool routed) {
  ModularPatch p;
  ModularPatchNode node = node_of(1, k.code, k.size);
  node.parameters.write_binary32(k.sustain, 0, sustain);
  node.parameters.write_binary32(k.decay, 0, 20.0f);
  if (k.partials) node.parameters.write_binary32(ParameterKeyCode::PartialEnvelopeAmount, 0, 1.0f);
  if (k.spectral) {
    node.kind.asset = 3;
    p.spectral_banks = {testing_patch::spectrum(3, 2, 1)};
  }
  ModularPatchNode constant = node_of(3, NodeKindCode::Constant);
  constant.parameters.write_binary32(ParameterKeyCode::Value, 0, kRouted);
  p.nodes = {std::move(node), node_of(2, NodeKindCode::Output), std::move(constant)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  if (routed) {
    p.modulation_routes = {
        ModulationRoute{{NodeId{3}, 0}, {NodeId{1}, {k.sustain, 0}}, MappingValue{1.0f}}};
  }
  p.binary64_signals = binary64;
  if (binary64) p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

SharedProgram program_of(const ModularPatch& patch) {
  auto program = compile_patch(patch);
  if (!program) {
    ADD_FAILURE() << program.error().message();
    std::abort();
  }
  return *program;
}

struct Built {
  SharedProgram program;
  VoiceStoragePlan plan;
  ModularVoice voice;
  explicit Built(const ModularPatch& patch)
      : program(program_of(patch)),
        plan(*VoiceStoragePlan::build(*program, kRate, 1, MonoControls{3, 0, 0, 1, 0, 1, 0})),
        voice(program, kRate, 0, nullptr, plan) {}
};

std::vector<float> render(ModularVoice& v, std::size_t n) {
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  v.render(left, right);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// A voice of `patch` that sounds its note for two settling spans, then the compared frames.
std::vector<float> settled_frames(const ModularPatch& patch) {
  Built b(patch);
  b.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
  (void)render(b.voice, 2 * kSettle);
  return render(b.voice, kCompared);
}

TEST(OverlayRestore, ASettledNodeFollowsTheBaseAMappingPutsBack) {
  for (const bool binary64 : {false, true}) {
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(testing::Message() << k.name << (binary64 ? ", binary64" : ", binary32"));
      Built live(patch_of(k, binary64, kBase, true));
      live.voice.start_note(57, 0.0f, 0.8f, std::nullopt);
      (void)render(live.voice, kSettle);
      // Nothing moves, so once the overlay is gone no refresh has anything to report.
      ASSERT_EQ(live.voice.nodes()[0].active_mask(), 0u);
      ASSERT_EQ(live.voice.nodes()[0].summary_mask, 0u);

      // The mapping's program has no route, and the node gets no overlay in its place.
      const SharedProgram unrouted = program_of(patch_of(k, binary64, kBase, false));
      MappingVoiceEntry entry;
      entry.program = unrouted.clone();
      entry.overlays.resize(1);
      live.voice.install_mapping(entry, std::vector<std::uint64_t>{0});
      ASSERT_FALSE(live.voice.nodes()[0].overlay);
      (void)render(live.voice, kSettle);
      const std::vector<float> got = render(live.voice, kCompared);

      const std::vector<float> want = settled_frames(patch_of(k, binary64, kBase, false));
      // The route must matter: the sustain it raised renders otherwise.
      EXPECT_NE(settled_frames(patch_of(k, binary64, kBase + kRouted, false)), want);
      float peak = 0.0f;
      std::size_t differs = want.size();
      for (std::size_t i = 0; i < want.size(); ++i) {
        if (differs == want.size() &&
            std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
          differs = i;
        peak = std::max(peak, std::abs(want[i]));
      }
      EXPECT_EQ(differs, want.size()) << "first differing frame: " << got[differs % want.size()]
                                      << " against " << want[differs % want.size()];
      EXPECT_GT(peak, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace synth

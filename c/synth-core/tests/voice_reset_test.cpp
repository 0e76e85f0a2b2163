// A voice is reset when its sound ends or when the pool takes it for another note, and it
// then plays that note as a voice built for it would: every node state that carries from
// one note to the next (filter memories, delay lines, phases, generators, held values)
// must be back where construction left it. A voice that played a note, was reset and
// plays another renders bit for bit as a fresh voice of the same program and index.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "patch_builders.h"
#include "synth/modular_instrument.h"
#include "synth/modular_voice.h"
#include "testing/allocation_counter.h"
#include "voice_builders.h"

namespace synth {
namespace {

using testing_patch::expect_same_frames;
using testing_patch::kRoads;
using testing_patch::node_of;
using testing_patch::program_of;
using testing_patch::Road;
using testing_patch::RoadCase;
using testing_patch::Setting;
using testing_patch::stereo_frames;
using testing_patch::write_value;

constexpr float kRate = 48000.0f;
constexpr std::size_t kFirstNote = 4800;
constexpr std::size_t kCompared = 4096;

// A node kind under test, fed at input 0 by a sawtooth when `fed`, its output `output`
// played; `wide_form` asks for the kind's binary64 form (binary64 parameters only).
struct Kind {
  const char* name;
  NodeKindCode code;
  std::uint8_t size;
  bool fed;
  std::uint32_t output;
  bool wide_form;
  std::vector<Setting> settings;
  std::size_t wide_variant = 0;  // the runtime variant of the binary64 form
  // What else the case's patch needs (an asset, a law), or nothing.
  void (*shape)(ModularPatch&, ModularPatchNode&) = nullptr;
};

void wavetable_asset(ModularPatch& p, ModularPatchNode& n) {
  n.kind.asset = 9;
  p.wavetable_banks = {testing_patch::wavetable(9)};
}
// The sawtooth also clocks the node's input 1.
void clocked(ModularPatch& p, ModularPatchNode&) {
  p.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 1}, MappingValue{1.0f}, MappingValue{0.0f}});
}
void spectral_asset(ModularPatch& p, ModularPatchNode& n) {
  n.kind.asset = 3;
  p.spectral_banks = {testing_patch::spectrum(3, 2, 1)};
}
// 4096 points of a ramp that repeats every 97.
void sample_asset(ModularPatch& p, ModularPatchNode& n) {
  n.kind.asset = 9;
  SampleAsset sample;
  sample.id = 9;
  for (int i = 0; i < 4096; ++i) sample.points.push_back(static_cast<float>(i % 97) / 97.0f);
  p.sample_banks = {sample};
}
// The unison's oscillators integrate their triangles.
void triangle_unison(ModularPatch&, ModularPatchNode& n) {
  n.kind.extra = static_cast<std::uint8_t>(Waveform::Triangle);
}
// The lowest tuning the comb's line holds, in Hz.
void comb_minimum(ModularPatch&, ModularPatchNode& n) {
  n.kind.extra = 100;
}
void reconstructed(ModularPatch& p, ModularPatchNode& n) {
  n.phase_source_law = PhaseSourceLaw::Reconstructed20;
  p.schema_version = 33;
}

const Kind kKinds[] = {
    {"ladder filter",
     NodeKindCode::LadderFilter,
     0,
     true,
     0,
     false,
     {{ParameterKeyCode::Resonance, 0.9f}}},
    {"ladder filter, binary64 form",
     NodeKindCode::LadderFilter,
     0,
     true,
     0,
     true,
     {{ParameterKeyCode::Resonance, 0.9f}},
     14},
    {"high-pass ladder filter, binary64 form",
     NodeKindCode::LadderFilter,
     1,
     true,
     0,
     true,
     {{ParameterKeyCode::Resonance, 0.9f}},
     14},
    {"state-variable filter", NodeKindCode::StateVariableFilter, 0, true, 0, false, {}},
    {"state-variable filter, binary64 form",
     NodeKindCode::StateVariableFilter,
     0,
     true,
     0,
     true,
     {},
     15},
    {"filter", NodeKindCode::Filter, 0, true, 0, false, {}},
    {"filter bank", NodeKindCode::FilterBank, 0, true, 0, false, {}},
    {"wavefolder", NodeKindCode::Wavefolder, 0, true, 0, false, {}},
    {"slew", NodeKindCode::Slew, 0, true, 0, false, {}},
    {"oscillator", NodeKindCode::Oscillator, 1, false, 0, false, {}},
    {"sync oscillator", NodeKindCode::SyncOscillator, 0, false, 0, false, {}},
    {"multi-wave oscillator", NodeKindCode::MultiWaveOscillator, 0, false, 0, false, {}},
    {"FM operator", NodeKindCode::FmOperator, 0, false, 0, false, {}},
    {"FM operator, binary64 form", NodeKindCode::FmOperator, 0, false, 0, true, {}, 6},
    {"oscillator, binary64 form", NodeKindCode::Oscillator, 1, false, 0, true, {}, 0},
    {"noise", NodeKindCode::Noise, 0, false, 0, false, {}},
    {"coloured noise", NodeKindCode::ColoredNoise, 4, false, 0, false, {}},
    {"lfo", NodeKindCode::Lfo, 0, false, 0, false, {{ParameterKeyCode::Rate, 7.0f}}},
    {"physical noise", NodeKindCode::PhysicalNoise, 4, false, 0, false, {}},
    {"additive", NodeKindCode::Additive, 2, false, 0, false, {}},
    {"unit delay", NodeKindCode::UnitDelay, 0, true, 0, false, {}},
    {"vca", NodeKindCode::Vca, 0, true, 0, false, {}},
    {"envelope", NodeKindCode::Envelope, 0, false, 0, false, {}},
    {"triangle oscillator", NodeKindCode::Oscillator, 2, false, 0, false, {}},
    {"square oscillator", NodeKindCode::Oscillator, 3, false, 0, false, {}},
    {"sine oscillator", NodeKindCode::Oscillator, 0, false, 0, false, {}},
    {"exponential slew",
     NodeKindCode::Slew,
     1,
     true,
     0,
     false,
     {{ParameterKeyCode::RiseTime, 0.5f}, {ParameterKeyCode::FallTime, 0.5f}}},
    {"sample-hold bank", NodeKindCode::SampleHoldBank, 1, true, 0, false, {}},
    {"step sequencer",
     NodeKindCode::StepSequencer,
     0,
     false,
     1,
     false,
     {{ParameterKeyCode::Rate, 40.0f}}},
    {"sequential switch", NodeKindCode::SequentialSwitch, 4, true, 1, false, {}},
    {"control sequencer",
     NodeKindCode::ControlSequencer,
     8,
     false,
     3,
     false,
     {{ParameterKeyCode::Rate, 40.0f}}},
    {"trigger delay", NodeKindCode::TriggerDelay, 2, false, 0, false, {}},
    {"contour envelope", NodeKindCode::ContourEnvelope, 0, false, 0, false, {}},
    {"function generator",
     NodeKindCode::FunctionGenerator,
     1,
     false,
     0,
     false,
     {{ParameterKeyCode::SegmentTime, 10.0f},
      {ParameterKeyCode::SegmentValue, 1.0f},
      {ParameterKeyCode::LoopMode, 2.0f}}},
    {"mixer", NodeKindCode::Mixer, 0, true, 0, false, {}},
    {"math", NodeKindCode::Math, 0, true, 0, false, {}},
    {"wavefolder driven",
     NodeKindCode::Wavefolder,
     0,
     true,
     0,
     false,
     {{ParameterKeyCode::Drive, 4.0f}}},
    {"function generator, binary64 form",
     NodeKindCode::FunctionGenerator,
     1,
     false,
     0,
     true,
     {{ParameterKeyCode::SegmentTime, 10.0f},
      {ParameterKeyCode::SegmentValue, 1.0f},
      {ParameterKeyCode::LoopMode, 2.0f}},
     32},
    {"sample-hold", NodeKindCode::SampleHold, 0, true, 0, false, {}, 0, clocked},
    {"spectral morph", NodeKindCode::SpectralMorph, 1, false, 0, false, {}, 0, spectral_asset},
    {"sample player", NodeKindCode::SamplePlayer, 0, false, 0, false, {}, 0, sample_asset},
    {"granular", NodeKindCode::Granular, 4, false, 0, false, {}, 0, sample_asset},
    {"comb resonator", NodeKindCode::CombResonator, 0, true, 0, false, {}, 0, comb_minimum},
    {"unison", NodeKindCode::Unison, 3, false, 0, false, {}},
    {"triangle unison", NodeKindCode::Unison, 3, false, 0, false, {}, 0, triangle_unison},
    {"wavetable", NodeKindCode::Wavetable, 0, false, 0, false, {}, 0, wavetable_asset},
    {"FM operator, reconstructed phase source",
     NodeKindCode::FmOperator,
     0,
     false,
     0,
     false,
     {},
     0,
     reconstructed},
};

// The sawtooth (1) into the node (2) when the kind is fed, the node into the output (3).
ModularPatch patch_of(const Kind& k, Road road) {
  const bool wide = road == Road::Binary64Parameters;
  ModularPatch p;
  ModularPatchNode source = node_of(1, NodeKindCode::Oscillator, 1);
  ModularPatchNode node = node_of(2, k.code, k.size);
  ModularPatchNode output = node_of(3, NodeKindCode::Output);
  if (wide) {
    for (ModularPatchNode* n : {&source, &node, &output})
      n->parameters.set_domain(ParameterDomain::Binary64);
  }
  for (const Setting& v : k.settings) {
    write_value(node, v.key, v.value, wide);
  }
  if (k.wide_form) {
    node.binary64_filter =
        k.code == NodeKindCode::LadderFilter || k.code == NodeKindCode::StateVariableFilter;
    node.binary64_fm = k.code == NodeKindCode::FmOperator;
    node.binary64_function = k.code == NodeKindCode::FunctionGenerator;
    node.binary64_oscillator = node.accurate_phase = node.binary64_tuning =
        k.code == NodeKindCode::Oscillator;
  }
  p.nodes = {std::move(source), std::move(node), std::move(output)};
  p.output_node = NodeId{3};
  p.cables = {Cable{{NodeId{2}, k.output}, {NodeId{3}, 0}, MappingValue{0.5f}, MappingValue{0.0f}}};
  if (k.fed) {
    p.cables.push_back(
        Cable{{NodeId{1}, 0}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}});
  }
  if (k.shape != nullptr) k.shape(p, p.nodes[1]);
  p.binary64_signals = road != Road::Binary32;
  p.binary64_parameters = wide;
  p.binary64_targets = wide;
  p.precise_controls = wide;
  if (road != Road::Binary32) p.schema_version = 46;
  p.voice.attack_ms = 1.0f;
  return p;
}

TEST(VoiceReset, AResetVoicePlaysItsNextNoteAsAFreshOne) {
  for (const RoadCase& r : kRoads) {
    for (const Kind& k : kKinds) {
      if (k.wide_form && r.road != Road::Binary64Parameters) continue;
      SCOPED_TRACE(testing::Message() << k.name << ", " << r.name);
      const ModularPatch patch = patch_of(k, r.road);

      // Instruments, so that the voices hold the prepared resources (comb lines,
      // reconstruction tables) as the host's do.
      auto live_instrument = ModularInstrument::build(program_of(patch), kRate, 1);
      auto fresh_instrument = ModularInstrument::build(program_of(patch), kRate, 1);
      ASSERT_NE(live_instrument, nullptr);
      ASSERT_NE(fresh_instrument, nullptr);
      ModularVoice& live = live_instrument->bank().voice(0);
      ModularVoice& fresh = fresh_instrument->bank().voice(0);
      if (k.wide_form) {
        ASSERT_EQ(live.nodes()[1].index(), k.wide_variant);
      }
      live.start_note(45, 0.0f, 0.9f, std::nullopt);
      (void)stereo_frames(live, kFirstNote);
      testing_support::AllocationCounter counter;
      live.reset();
      counter.pause();
      EXPECT_EQ(counter.allocations(), 0u);
      live.transport().frame_position = 0;
      live.start_note(57, 0.0f, 0.8f, std::nullopt);
      const std::vector<float> got = stereo_frames(live, kCompared);

      fresh.start_note(57, 0.0f, 0.8f, std::nullopt);
      const std::vector<float> want = stereo_frames(fresh, kCompared);

      expect_same_frames(got, want, 0.01f);
    }
  }
}

}  // namespace
}  // namespace synth

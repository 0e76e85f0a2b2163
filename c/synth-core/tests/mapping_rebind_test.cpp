// Node states take, when they are built, which of their inputs have cables: a clock cable
// that replaces the internal clock, a gate cable that stops the note start from restarting
// an envelope, an external sync. The states outlive a mapping's program swap, so a mapping
// that cables or uncables such an input must leave every state as one built for the
// incoming program: a voice that takes the mapping and then plays its notes renders as
// one built with that program from the start.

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

using testing_patch::BuiltVoice;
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
constexpr std::size_t kPerNote = 4800;

// A node kind, the input the mapping cables (from the clock's pulse) and the output the
// voice plays.
struct Kind {
  const char* name;
  NodeKindCode code;
  std::uint8_t size;
  std::uint32_t input;
  std::uint32_t output;
  bool uncable;   // the uncabled program sounds too, so the mapping is tried both ways
  bool partials;  // the gate shapes the partials by their envelope amount
  bool spectral;  // reads a spectral bank
  std::vector<Setting> settings;
  std::vector<std::uint32_t> phase_inputs;  // inputs the clock's phase feeds in both programs
};

// The step sequencer's voice reads its clock cable from the program; the case guards that
// road. A capture that tracks while the clock is high makes the held value show the clock.
const Kind kKinds[] = {
    {"control sequencer clock",
     NodeKindCode::ControlSequencer,
     8,
     0,
     3,
     true,
     false,
     false,
     {{ParameterKeyCode::Rate, 40.0f}},
     {}},
    {"sequential switch clock",
     NodeKindCode::SequentialSwitch,
     4,
     0,
     1,
     false,
     false,
     false,
     {},
     {}},
    {"step sequencer clock", NodeKindCode::StepSequencer, 0, 0, 1, true, false, false, {}, {}},
    {"sample-hold bank lane clock",
     NodeKindCode::SampleHoldBank,
     1,
     4,
     3,
     true,
     false,
     false,
     {{ParameterKeyCode::CaptureMode, 3.0f}},
     {3}},
    {"trigger delay second trigger",
     NodeKindCode::TriggerDelay,
     2,
     5,
     5,
     false,
     false,
     false,
     {},
     {}},
    {"sync oscillator external sync",
     NodeKindCode::SyncOscillator,
     0,
     8,
     0,
     true,
     false,
     false,
     {},
     {}},
    {"multi-wave external sync",
     NodeKindCode::MultiWaveOscillator,
     0,
     8,
     0,
     true,
     false,
     false,
     {{ParameterKeyCode::SyncMode, 1.0f}},
     {}},
    {"additive envelope gate", NodeKindCode::Additive, 1, 4, 0, true, true, false, {}, {}},
    {"spectral envelope gate", NodeKindCode::SpectralMorph, 1, 4, 0, true, true, true, {}, {}},
    {"contour gate", NodeKindCode::ContourEnvelope, 0, 0, 0, true, false, false, {}, {}},
    {"function generator gate",
     NodeKindCode::FunctionGenerator,
     1,
     0,
     0,
     true,
     false,
     false,
     {{ParameterKeyCode::SegmentTime, 10.0f}, {ParameterKeyCode::SegmentValue, 1.0f}},
     {}},
    {"function generator trigger",
     NodeKindCode::FunctionGenerator,
     1,
     1,
     0,
     true,
     false,
     false,
     {{ParameterKeyCode::SegmentTime, 10.0f}, {ParameterKeyCode::SegmentValue, 1.0f}},
     {}},
};

// The node (0) into the output (1), and a musical clock (2) whose pulse, when `cabled`,
// goes into the node's input under test (and whose phase into the case's phase inputs).
ModularPatch patch_of(const Kind& k, Road road, bool cabled) {
  const bool wide = road == Road::Binary64Parameters;
  ModularPatch p;
  ModularPatchNode node = node_of(1, k.code, k.size);
  ModularPatchNode output = node_of(2, NodeKindCode::Output);
  ModularPatchNode clock = node_of(3, NodeKindCode::MusicalClock);
  if (wide) {
    for (ModularPatchNode* n : {&node, &output, &clock})
      n->parameters.set_domain(ParameterDomain::Binary64);
  }
  const auto set = [wide](ModularPatchNode& n, ParameterKeyCode key, float value) {
    write_value(n, key, value, wide);
  };
  set(clock, ParameterKeyCode::Ratio, 16.0f);
  // The pulse starts low: a gate cable then differs from the note gate at the note start.
  set(clock, ParameterKeyCode::Offset, 0.5f);
  for (const Setting& v : k.settings) set(node, v.key, v.value);
  if (k.partials) set(node, ParameterKeyCode::PartialEnvelopeAmount, 1.0f);
  if (k.spectral) {
    node.kind.asset = 3;
    p.spectral_banks = {testing_patch::spectrum(3, 2, 1)};
  }
  node.binary64_function = wide && k.code == NodeKindCode::FunctionGenerator;
  p.nodes = {std::move(node), std::move(output), std::move(clock)};
  p.output_node = NodeId{2};
  p.cables = {Cable{{NodeId{1}, k.output}, {NodeId{2}, 0}, MappingValue{1.0f}, MappingValue{0.0f}}};
  for (const std::uint32_t input : k.phase_inputs) {
    p.cables.push_back(
        Cable{{NodeId{3}, 0}, {NodeId{1}, input}, MappingValue{1.0f}, MappingValue{0.0f}});
  }
  if (cabled) {
    p.cables.push_back(
        Cable{{NodeId{3}, 1}, {NodeId{1}, k.input}, MappingValue{1.0f}, MappingValue{0.0f}});
  }
  p.binary64_signals = road != Road::Binary32;
  p.binary64_parameters = wide;
  p.binary64_targets = wide;
  p.precise_controls = wide;
  if (road != Road::Binary32) p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

// A note and a second one while the first sounds (whose start restarts, or leaves
// alone, what a gate cable drives): `kPerNote` frames of each.
std::vector<float> two_notes(ModularVoice& voice) {
  voice.start_note(57, 0.0f, 0.8f, std::nullopt);
  std::vector<float> frames = stereo_frames(voice, kPerNote);
  voice.start_note(60, 0.0f, 0.8f, std::nullopt);
  const std::vector<float> second = stereo_frames(voice, kPerNote);
  frames.insert(frames.end(), second.begin(), second.end());
  return frames;
}

std::vector<float> fresh_frames(const ModularPatch& patch) {
  BuiltVoice b(patch, kRate);
  return two_notes(b.voice);
}

TEST(MappingRebind, NodesFollowTheCablesOfTheInstalledProgram) {
  for (const RoadCase& r : kRoads) {
    for (const Kind& k : kKinds) {
      for (const bool cables : {true, false}) {
        if (!cables && !k.uncable) continue;
        SCOPED_TRACE(testing::Message() << k.name << ", " << r.name << ", a mapping "
                                        << (cables ? "cables" : "uncables") << " the input");
        const ModularPatch target = patch_of(k, r.road, cables);
        BuiltVoice live(patch_of(k, r.road, !cables), kRate);
        const SharedProgram mapped = program_of(target);
        MappingVoiceEntry entry;
        entry.program = mapped.clone();
        {
          testing_support::AllocationCounter counter;
          live.voice.install_mapping(entry, {});
          EXPECT_EQ(counter.allocations(), 0u);
        }
        const std::vector<float> got = two_notes(live.voice);
        expect_same_frames(got, fresh_frames(target), 0.1f);
      }
    }
  }
}

// A voice whose program delays a cable keeps, beside the program, what each cable reads,
// its gain and offset and how late. The FM operator (0) reads its phase late, so the
// constant's (1) cable into the output's (2) right input waits for it; the operator's
// cable into the left input reads now.
struct TimedCables {
  float operator_gain;
  float constant_gain;
  float constant_offset;
};

ModularPatch timed_patch(const TimedCables& c) {
  ModularPatch p;
  p.nodes = {node_of(1, NodeKindCode::FmOperator), node_of(2, NodeKindCode::Constant),
             node_of(3, NodeKindCode::Output)};
  p.nodes[0].phase_source_law = PhaseSourceLaw::Reconstructed20;
  p.nodes[1].parameters.write_binary32(ParameterKeyCode::Value, 0, 0.5f);
  p.output_node = NodeId{3};
  p.cables = {
      Cable{{NodeId{1}, 0}, {NodeId{3}, 0}, MappingValue{c.operator_gain}, MappingValue{0.0f}},
      Cable{{NodeId{2}, 0},
            {NodeId{3}, 1},
            MappingValue{c.constant_gain},
            MappingValue{c.constant_offset}}};
  p.schema_version = 44;
  p.voice.attack_ms = 1.0f;
  return p;
}

TEST(MappingRebind, ATimedVoiceReadsTheCablesOfTheInstalledProgram) {
  const TimedCables from{1.0f, 1.0f, 0.0f};
  const struct {
    const char* name;
    TimedCables to;
  } cases[] = {
      {"the late cable's gain", {1.0f, 0.25f, 0.0f}},
      {"the late cable's offset", {1.0f, 1.0f, 0.125f}},
      {"the prompt cable's gain", {0.5f, 1.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedProgram target = program_of(timed_patch(c.to));
    ASSERT_TRUE(target->layout.timing && target->layout.timing->required);
    auto live = ModularInstrument::build(program_of(timed_patch(from)), kRate, 1);
    auto fresh = ModularInstrument::build(target.clone(), kRate, 1);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(fresh, nullptr);
    MappingVoiceEntry entry;
    entry.program = target.clone();
    {
      testing_support::AllocationCounter counter;
      live->bank().voice(0).install_mapping(entry, {});
      EXPECT_EQ(counter.allocations(), 0u);
    }
    expect_same_frames(two_notes(live->bank().voice(0)), two_notes(fresh->bank().voice(0)), 0.01f);
  }
}

}  // namespace
}  // namespace synth

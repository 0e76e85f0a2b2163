/*
 * Checks what a note start and a reset do to the running state of individual nodes. Most tests
 * build a NodeState from a node description and its storage row, set targets or state by hand,
 * call node_note_start or node_reset and read the variant held in the state's runtime. A note
 * start obeys the node's controls and cables, while a reset returns the node to its starting point
 * regardless. The longest test compares whole output streams of a reset node and an untouched one
 * built from the same plan.
 */
#include "synth/node_events.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "node_builders.h"
#include "patch_builders.h"
#include "synth/input_gathering.h"
#include "synth/voice_storage_plan.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_node::node_of;
using testing_node::row_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Seed 1 at 48000 Hz serves the tests that do not care about the seed; their resets pass the same
// 1, so state from the build and the reset can agree.
NodeState build(const ExecutableNode& node) {
  return NodeState::build(node, 48000.0f, 1u, node.parameters, {}, row_of(node));
}

// Stored targets as the host writes them, then the snap a fresh note start makes.
void write(NodeState& state, std::initializer_list<std::pair<std::size_t, float>> targets) {
  for (const auto& [index, value] : targets)
    state.smoothers.set_target(index, ParameterValue{value});
  state.reset_controls();
}

TEST(NodeEvents, StartPhaseWrapsIntoOneCycle) {
  struct Case {
    float value;
    float phase;
  } cases[] = {{1.25f, 0.25f},
               {-0.25f, 0.75f},
               {kNaN, 0.0f},
               {0.5f, 0.5f},
               {-1.0f, 0.0f},
               {-1e-9f, 0.0f},
               {std::numeric_limits<float>::infinity(), 0.0f}};
  // NaN and infinity become 0. -1e-9 plus 1 rounds to 1.0 in binary32, so it too must come back as
  // 0, not as a full cycle.
  for (const Case& c : cases) EXPECT_EQ(wrap_start_phase(c.value), c.phase) << c.value;
}

TEST(NodeEvents, OscillatorRestartsOnlyWhenAskedButAlwaysOnReset) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::Oscillator, 1});
  // Parameters 5 and 6 are the start phase and the restart switch. 1.25 wraps to 0.25, -0.25 to
  // 0.75, and with the switch at 0 the phase of 0.9 stays.
  struct Case {
    float start;
    float restart;
    float after_note;
  } cases[] = {{1.25f, 1.0f, 0.25f}, {-0.25f, 1.0f, 0.75f}, {0.4f, 0.0f, 0.9f}};
  for (const Case& c : cases) {
    NodeState s = build(node);
    auto& o = std::get<OscillatorState>(s.runtime);
    ASSERT_EQ(o.law, ClockLaw::Ordinary);
    // A phase that no start value here wraps to, so an unchanged phase can be told from a
    // restarted one.
    o.compact.phase = 0.9f;
    write(s, {{5, c.start}, {6, c.restart}});
    node_note_start(s, node, 48000.0f);
    EXPECT_EQ(o.compact.phase, c.after_note) << c.start;
    // The reset restarts even in the third case, whose switch is 0: the phase goes from 0.9 to
    // 0.4.
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(o.compact.phase, wrap_start_phase(c.start));
    // The triangle's state must match the new phase: at 0.25 it is 0, at 0.4 it is 0.6.
    EXPECT_EQ(o.compact.triangle_state, 1.0f - 4.0f * std::fabs(o.compact.phase - 0.5f));
    EXPECT_EQ(s.controls[6], c.restart);  // the forced restart leaves the control as it was
  }
}

// The binary64 FM operator reads its restart control and start phase in binary64: a
// restart target just below 0.5, which binary32 would round up to 0.5, leaves it running.
TEST(NodeEvents, Binary64FmOperatorRestartsInBinary64) {
  ExecutableNode node = node_of(NodeKind{NodeKindCode::FmOperator, 0}, true);
  node.binary64_fm = true;
  const std::size_t phase = *node.kind.parameter_spec(ParameterKey{ParameterKeyCode::Phase, 0});
  const std::size_t restart =
      *node.kind.parameter_spec(ParameterKey{ParameterKeyCode::Retrigger, 0});
  // The last case does not restart and keeps the built phase of 0. In the third, -1e-300 plus 1
  // rounds to 1, which wraps to 0.
  struct Case {
    double start;
    double restart;
    double after_note;
  } cases[] = {
      {1.25, 1.0, 0.25}, {-0.25, 1.0, 0.75}, {-1e-300, 1.0, 0.0}, {0.4, 0.49999999999999994, 0.0}};
  for (const Case& c : cases) {
    NodeState s =
        NodeState::build(node, 48000.0f, 1u, node.parameters, {}, row_of(node, 48000.0f, true));
    const auto& fm = std::get<NativeFmNode>(s.runtime);
    ASSERT_EQ(fm.phase(), 0.0);
    // Only targets are written, without the snap that write() makes, so the note start has to act
    // on the targets themselves.
    s.smoothers.set_target(phase, ParameterValue{c.start});
    s.smoothers.set_target(restart, ParameterValue{c.restart});
    node_note_start(s, node, 48000.0f);
    EXPECT_EQ(fm.phase(), c.after_note) << c.start;
    node_reset(s, node, 48000.0f, 1u);
    // Reset forces the restart that the note start withheld, so the 0.4 case now lands on 0.4; the
    // others repeat their wrapped phase.
    EXPECT_EQ(fm.phase(), c.start == 0.4 ? 0.4 : c.after_note) << c.start;
  }
}

TEST(NodeEvents, EnvelopeGateCableTakesPrecedenceOverNoteStarts) {
  for (const bool wired : {false, true}) {
    ExecutableNode node = node_of(NodeKind{NodeKindCode::Envelope, 0});
    // One default connection is enough to mark the gate input as cabled; the envelope then waits
    // for the cable and ignores the note start.
    if (wired) node.inputs[0].connections.push_back(PlannedConnection{});
    NodeState s = build(node);
    node_note_start(s, node, 48000.0f);
    const auto& e = std::get<EnvelopeAdapter>(s.runtime);
    EXPECT_EQ(e.law().stage(), wired ? AdsrStage::Idle : AdsrStage::Attack);
    EXPECT_EQ(e.gate(), !wired);
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(e.law().stage(), AdsrStage::Idle);
    EXPECT_FALSE(e.gate());
  }
}

TEST(NodeEvents, ColoredNoiseReseedsWithTheNoteStartSeed) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::ColoredNoise, 0});
  NodeState restarted = build(node);
  // Parameter 5 is the seed and 6 asks for a reseed at note start. 16777215 is 2^24 - 1, which
  // binary32 holds exactly, so no rounding blurs the seed.
  write(restarted, {{5, 16777215.0f}, {6, 1.0f}});
  node_note_start(restarted, node, 48000.0f);
  ExecutableNode seeded_node = node;
  // The second node is built with the seed from the outset, so equal frames show that a reseed
  // matches a fresh build.
  std::get<std::vector<float>>(seeded_node.parameters.values)[5] = 16777215.0f;
  NodeState seeded = build(seeded_node);
  std::array<float, 6> inputs{};
  std::array<float, 3> a{};
  std::array<float, 3> b{};
  auto& ra = std::get<ColoredNoiseAdapter>(restarted.runtime);
  auto& rb = std::get<ColoredNoiseAdapter>(seeded.runtime);
  for (int i = 0; i < 16; ++i) {
    ra.process_frame(inputs, restarted.controls, a);
    rb.process_frame(inputs, seeded.controls, b);
    ASSERT_EQ(a, b) << i;
  }
}

TEST(NodeEvents, ContourDelayStageLengthFromTheDelayTime) {
  // At 48 frames per ms, 0.01 ms is 0.48 frames and becomes one whole frame, 1 ms is 48 frames
  // with a step of 1 / 48, and zero delay has length 0 with a step of 1.
  struct Case {
    float delay_ms;
    std::uint64_t frames;
    double step;
  } cases[] = {{0.01f, 1, 1.0}, {0.0f, 0, 1.0}, {1.0f, 48, 1.0 / 48.0}};
  for (const Case& c : cases) {
    const ExecutableNode node = node_of(NodeKind{NodeKindCode::ContourEnvelope, 0});
    NodeState s = build(node);
    write(s, {{0, c.delay_ms}});
    node_note_start(s, node, 48000.0f);
    const auto& contour = std::get<ContourAdapter>(s.runtime);
    EXPECT_EQ(contour.stages.length, c.frames) << c.delay_ms;
    EXPECT_DOUBLE_EQ(contour.stages.step, c.step) << c.delay_ms;
    EXPECT_NE(contour.stages.stage, ContourStage::Idle);
    node_reset(s, node, 48000.0f, 1u);
    EXPECT_EQ(contour.stages.stage, ContourStage::Idle);
    EXPECT_EQ(contour.stages.level, 0.0);
  }
}

TEST(NodeEvents, NoiseResetReturnsToTheVoicesSeed) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::Noise, 0});
  NodeState s = NodeState::build(node, 48000.0f, 77u, node.parameters, {}, row_of(node));
  auto& noise = std::get<WhiteNoiseAdapter>(s.runtime);
  const std::uint32_t first = noise.state;
  // Draws one sample to move the state on, giving the reset something to undo.
  noise.process_frame(1.0f);
  node_reset(s, node, 48000.0f, 77u);
  EXPECT_EQ(noise.state, first);
}

TEST(NodeEvents, UnitDelayResetsItsHeldValue) {
  const ExecutableNode node = node_of(NodeKind{NodeKindCode::UnitDelay, 0});
  NodeState s = build(node);
  std::get<UnitDelayRuntime>(s.runtime).value = 3.0f;
  // A note start leaves the delayed sample alone, so the signal continues across notes; the reset
  // below clears it.
  node_note_start(s, node, 48000.0f);
  EXPECT_EQ(std::get<UnitDelayRuntime>(s.runtime).value, 3.0f);
  node_reset(s, node, 48000.0f, 1u);
  EXPECT_EQ(std::get<UnitDelayRuntime>(s.runtime).value, 0.0f);
}

// Frames of one node with its unwired inputs on their fallbacks (the note at 440 Hz, the
// gate as given); every output of every frame.
std::vector<float> frames_of(NodeState& s, const ExecutableNode& node, std::span<const float> lanes,
                             std::size_t count, bool gate) {
  std::vector<float> inputs(node.inputs.size()), out(node.output_count), all;
  const MusicalClockTransport clock{};
  PerformanceFrame<float> frame;
  frame.transport = &clock;
  frame.lanes = {440.0f, 69.0f, gate ? 1.0f : 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < count; ++i) {
    // Fallbacks take the note frequency and gate from these arguments, while frame.lanes hands the
    // node the same values directly; both must agree.
    gather_inputs(node.inputs, lanes, 440.0f, gate ? 1.0f : 0.0f, inputs);
    const bool changed = s.refresh_controls(node.modulation, lanes);
    s.process_frame(inputs, changed, frame, node.clock_connected, 48000.0f, out);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

// A node that played a note and was reset behaves from then on like one just built: silent
// while the gate stays low, then the same frames after a note start. Partial contours,
// sample cursors, grains, function segments and noise spectra must not survive the reset.
TEST(NodeEvents, ResetNodePlaysLikeAFreshlyBuiltOne) {
  using testing_patch::node_of;
  ModularPatch patch;
  patch.nodes = {
      node_of(1, NodeKindCode::Additive, 2),          node_of(2, NodeKindCode::SpectralMorph, 2),
      node_of(3, NodeKindCode::SamplePlayer),         node_of(4, NodeKindCode::Granular, 4),
      node_of(5, NodeKindCode::FunctionGenerator, 2), node_of(6, NodeKindCode::Output),
      node_of(7, NodeKindCode::ColoredNoise, 4),      node_of(8, NodeKindCode::PhysicalNoise, 4)};
  patch.output_node = NodeId{6};
  // Asset numbers tie nodes to banks: 3 names the spectrum, 9 the sample shared by the player and
  // the granular node.
  patch.nodes[1].kind.asset = 3;
  patch.spectral_banks = {testing_patch::spectrum(3, 2, 2)};
  patch.nodes[2].kind.asset = 9;
  patch.nodes[3].kind.asset = 9;
  SampleAsset sample;
  sample.id = 9;
  for (int i = 0; i < 4096; ++i) sample.points.push_back(static_cast<float>(i % 97) / 97.0f);
  patch.sample_banks = {sample};
  // The partials' contours shape what they sound.
  for (ModularPatchNode* partials : {&patch.nodes[0], &patch.nodes[1]}) {
    for (std::uint8_t k = 0; k < 2; ++k)
      partials->parameters.write_binary32(ParameterKeyCode::PartialEnvelopeAmount, k, 1.0f);
  }
  // From 0.3 toward 1, and a note start keeps the level it finds.
  PatchParameters& function = patch.nodes[4].parameters;
  function.write_binary32(ParameterKeyCode::InitialValue, 0, 0.3f);
  function.write_binary32(ParameterKeyCode::Retrigger, 0, 0.0f);
  function.write_binary32(ParameterKeyCode::SegmentValue, 0, 1.0f);
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const Program& p = **program;
  const auto plan =
      VoiceStoragePlan::build(p, 48000.0f, 1, MonoControls{GlideLaw::Polyphonic, 0, 0, 1, 0, 1, 0});
  ASSERT_TRUE(plan);
  // Both sets come from the same program, plan and voice, so any later difference comes from
  // playing and resetting.
  std::vector<NodeState> played = init_voice_nodes(p, nullptr, *plan, 0);
  std::vector<NodeState> fresh = init_voice_nodes(p, nullptr, *plan, 0);
  const std::vector<float> lanes(p.record.output_slots, 0.0f);
  const char* names[] = {"additive", "spectral morph", "sample player", "granular", "function",
                         "",         "coloured noise", "physical noise"};
  for (const std::size_t i : {0, 1, 2, 3, 4, 6, 7}) {
    const ExecutableNode& node = p.layout.nodes[i];
    node_note_start(played[i], node, 48000.0f);
    const std::vector<float> sounding = frames_of(played[i], node, lanes, 256, true);
    ASSERT_NE(sounding, std::vector<float>(sounding.size(), 0.0f)) << names[i];
    // Counts only the reset; the pause comes before the frame vectors are allocated.
    testing_support::AllocationCounter counter;
    node_reset(played[i], node, 48000.0f, 1u);
    counter.pause();
    EXPECT_EQ(counter.allocations(), 0u) << names[i];

    // Frames with a low gate come first, so sound left from the first note would show before the
    // new start covers it.
    std::vector<float> after = frames_of(played[i], node, lanes, 32, false);
    std::vector<float> expected = frames_of(fresh[i], node, lanes, 32, false);
    node_note_start(played[i], node, 48000.0f);
    node_note_start(fresh[i], node, 48000.0f);
    const std::vector<float> again = frames_of(played[i], node, lanes, 256, true);
    const std::vector<float> first = frames_of(fresh[i], node, lanes, 256, true);
    after.insert(after.end(), again.begin(), again.end());
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(after, expected) << names[i];
  }
  // The function generator stands at its initial value once reset, in both widths.
  const auto& generator = std::get<FunctionAdapter>(played[4].runtime);
  node_reset(played[4], p.layout.nodes[4], 48000.0f, 1u);
  EXPECT_EQ(generator.engine().value(), 0.3f);
  EXPECT_EQ(generator.engine().state(), MsegState::Idle);

  ExecutableNode wide = testing_node::node_of(NodeKind{NodeKindCode::FunctionGenerator, 2}, true);
  wide.binary64_function = true;
  auto& values = std::get<std::vector<double>>(wide.parameters.values);
  values[0] = 0.3;   // initial value
  values[7] = 0.0;   // a note start keeps the level
  values[11] = 1.0;  // segment 0's target
  NodeState w = NodeState::build(wide, 48000.0f, 1u, wide.parameters, {},
                                 testing_node::row_of(wide, 48000.0f, true));
  const auto& generator64 = std::get<FunctionAdapter64>(w.runtime);
  node_note_start(w, wide, 48000.0f);
  std::vector<double> in(wide.inputs.size(), 0.0), out(wide.output_count);
  std::vector<float> in_scratch(16), out_scratch(16);
  dsp::PhaseMixtureWorkTotals tally{};
  for (int i = 0; i < 64; ++i) {
    w.process_wide_frame(in, false, {}, false, 48000.0f, out, in_scratch, out_scratch, false,
                         tally);
  }
  // The level has to have left 0.3, otherwise the check after the reset would pass without any
  // work.
  ASSERT_GT(generator64.engine().value(), 0.3);
  node_reset(w, wide, 48000.0f, 1u);
  // Compared with the double 0.3; a detour through binary32 would give about 0.300000012 and fail.
  EXPECT_EQ(generator64.engine().value(), 0.3);
  EXPECT_EQ(generator64.engine().state(), MsegState::Idle);
}

}  // namespace
}  // namespace synth

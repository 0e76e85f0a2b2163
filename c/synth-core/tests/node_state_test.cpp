// Node state: construction from a compiled node and its storage row (lanes, masks,
// smoothers, overlay, the runtime variant of each preparation kind), the control refresh
// and reset, and one frame of a node in the binary32, checked and binary64 evaluations.

#include "synth/node_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "node_builders.h"
#include "synth/program.h"

namespace synth {
namespace {

using testing_node::node_of;
using testing_node::row_of;

constexpr float kFNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFInf = std::numeric_limits<float>::infinity();

// The storage row comes from the same node, rate and width, so the agreement checks in
// NodeState::build pass. wide_smoothing reaches only that row, so a test that gives its node
// binary64 parameters passes true here as well; the node's own parameter list serves as the
// starting values.
NodeState build(const ExecutableNode& node, float rate = 48000.0f, bool wide_smoothing = false) {
  return NodeState::build(node, rate, 1u, node.parameters, {}, row_of(node, rate, wide_smoothing));
}

// The first kind and size whose catalog has exactly n rows.
std::optional<NodeKind> kind_with_rows(std::size_t n) {
  // Tries the kinds in enum order with sizes 0 to 64, so the kind found can change when the
  // catalog does and callers should rely only on its row count. A count that no such kind has
  // gives nullopt, which the caller's ASSERT_TRUE turns into a failure that names the count.
  for (std::size_t c = 0; c < kNodeKindCount; ++c)
    for (unsigned size = 0; size <= 64; ++size) {
      const NodeKind k{static_cast<NodeKindCode>(c), static_cast<std::uint8_t>(size)};
      if (k.parameter_specs().size() == n) return k;
    }
  return std::nullopt;
}

// The first 64 parameters have their active bits in active_mask(), the rest in further words of 64
// from block_masks(), and summary_mask has one bit for each further word. With 70 parameters the
// first word is full, the one block holds 70 - 64 = 6 bits (0b111111) and the summary is 1; with 3
// there is no block and the summary stays 0.
TEST(NodeState, EveryParameterStartsActiveAcrossBlocks) {
  struct Case {
    std::size_t parameters;
    std::uint64_t first;
    std::vector<std::uint64_t> blocks;
    std::uint64_t summary;
  };
  const Case cases[] = {
      {0, 0, {}, 0},
      {3, 0b111, {}, 0},
      {70, ~std::uint64_t{0}, {0b111111}, 1},
      {128, ~std::uint64_t{0}, {~std::uint64_t{0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    const std::optional<NodeKind> kind = kind_with_rows(c.parameters);
    ASSERT_TRUE(kind) << "no kind with " << c.parameters << " rows";
    NodeState s = build(node_of(*kind));
    EXPECT_EQ(s.active_mask(), c.first);
    const std::span<std::uint64_t> blocks = s.block_masks();
    EXPECT_EQ(std::vector<std::uint64_t>(blocks.begin(), blocks.end()), c.blocks);
    EXPECT_EQ(s.summary_mask, c.summary);
    // The variant's alternative number must equal the preparation kind in the storage row, so the
    // order of NodeRuntime's alternatives is part of the contract, and inserting one in the middle
    // shifts the numbers after it.
    EXPECT_EQ(s.runtime.index(), row_of(node_of(*kind)).preparation.kind);
  }
}

TEST(NodeState, RefreshReportsChangesOnlyWhileSmoothersMove) {
  const NodeKind mixer{NodeKindCode::Mixer};
  NodeState s = build(node_of(mixer));
  const PlannedModulation none;
  const std::vector<float> signals;
  // Every smoother starts active at its value: one frame finds them all at rest.
  EXPECT_TRUE(s.refresh_controls(none, std::span<const float>(signals)));
  EXPECT_FALSE(s.refresh_controls(none, std::span<const float>(signals)));
  s.smoothers.set_target(2, ParameterValue{0.5f});
  // Setting a target is paired with raising bit 2 (0b100 = 1 << 2), the activity bit of the same
  // control, so that the next refresh visits the smoother.
  s.activity[0] |= 0b100;
  EXPECT_TRUE(s.refresh_controls(none, std::span<const float>(signals)));
  // One frame covers only part of the way, so the value lies strictly between the target 0.5 and
  // 1.0; a jump to the target would fail the first bound.
  EXPECT_GT(s.controls[2], 0.5f);
  EXPECT_LT(s.controls[2], 1.0f);
  s.reset_controls();
  EXPECT_EQ(s.controls[2], 0.5f);
  EXPECT_EQ(s.active_mask(), 0b1111u);

  NodeState empty = build(node_of(NodeKind{NodeKindCode::Performance}));
  EXPECT_FALSE(empty.refresh_controls(none, std::span<const float>(signals)));
}

TEST(NodeState, BinaryLanesMirrorTheirBinary64Lanes) {
  ExecutableNode mixer = node_of(NodeKind{NodeKindCode::Mixer}, true);
  mixer.binary64_signals = true;
  // 1e39 is a finite double but lies above the largest float, about 3.4e38, so its binary32 mirror
  // becomes infinity. std::get would throw if the node held binary32 parameters, which is why
  // node_of gets true as its second argument.
  std::get<std::vector<double>>(mixer.parameters.values)[1] = 1e39;
  std::get<std::vector<double>>(mixer.parameters.values)[2] = 0.1;
  NodeState s = build(mixer, 48000.0f, true);
  ASSERT_TRUE(s.wide_controls);
  EXPECT_EQ((*s.wide_controls)[1], 1e39);
  EXPECT_EQ(s.controls[1], kFInf);
  s.smoothers.set_target(2, ParameterValue{0.3});
  // The reset has to write both sets of lanes: 0.3 in binary64 and its rounding 0.3f in binary32.
  // Control 1 has no new target, so its mirror stays infinite.
  s.reset_controls();
  EXPECT_EQ((*s.wide_controls)[2], 0.3);
  EXPECT_EQ(s.controls[2], 0.3f);
  EXPECT_EQ(s.controls[1], kFInf);

  // Binary64 values for a node without binary64 lanes: the lanes are the rounded values.
  ExecutableNode narrow = node_of(NodeKind{NodeKindCode::Mixer});
  // The authored list and the node may differ in width. The node and its row ask for binary32, so
  // the list is rounded on the way in and no wide lanes are made.
  const ParameterValueList authored{std::vector<double>{0.1, 0.2, 0.3, 0.4}};
  const NodeState n = NodeState::build(narrow, 48000.0f, 1u, authored, {}, row_of(narrow));
  EXPECT_FALSE(n.wide_controls);
  EXPECT_EQ(n.controls, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

// Each case pairs a node with a storage row that does not describe it and expects build to abort
// with the text of the check that failed. The sized kind shows that the size counts too: a row for
// size 4 does not fit a switch of size 5.
TEST(NodeStateDeathTest, RowsThatDisagreeWithTheirNodeStop) {
  const ExecutableNode five = node_of(NodeKind{NodeKindCode::SequentialSwitch, 5});
  const NodeStorageRow four = row_of(node_of(NodeKind{NodeKindCode::SequentialSwitch, 4}));
  EXPECT_DEATH(NodeState::build(five, 48000.0f, 1u, five.parameters, {}, four),
               "node storage kind");

  const ExecutableNode mixer = node_of(NodeKind{NodeKindCode::Mixer});
  struct Case {
    void (*edit)(ExecutableNode&);
    const char* text;
  };
  const Case cases[] = {
      {[](ExecutableNode& n) { n.phase_source_law = PhaseSourceLaw::Reconstructed20; },
       "node storage source law"},
      {[](ExecutableNode& n) { n.binary64_fm = true; }, "node storage FM arithmetic law"},
      {[](ExecutableNode& n) { n.binary64_signals = true; }, "node storage signal law"},
      {[](ExecutableNode& n) { n.binary64_parameters = true; }, "node storage parameter law"},
      {[](ExecutableNode& n) { std::get<std::vector<float>>(n.parameters.values).pop_back(); },
       "complete control catalog"},
  };
  // The row still describes the untouched mixer, so one property disagrees in each case and the
  // message tells which check fired. Popping a value leaves three parameters for a catalog of
  // four.
  for (const Case& c : cases) {
    ExecutableNode edited = mixer;
    c.edit(edited);
    EXPECT_DEATH(NodeState::build(edited, 48000.0f, 1u, edited.parameters, {}, row_of(mixer)),
                 c.text);
  }
}

// --- construction of the runtime variants ------------------------------------------------

NodeRuntime runtime_of(const ExecutableNode& node, float rate) {
  // Calls build_node_state directly, without a NodeState around it, so the runtime variant can be
  // inspected at odd voice rates. The rate goes only to the construction; row_of is left at its
  // default. The node must hold binary32 parameters, or std::get throws.
  const std::vector<float>& p = std::get<std::vector<float>>(node.parameters.values);
  return build_node_state(node, row_of(node).preparation, rate, p, node.parameters, 1u, {});
}

TEST(NodeConstruction, EachKindClampsTheVoiceRateItsOwnWay) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  ExecutableNode osc = node_of(NodeKind{NodeKindCode::Oscillator, 2});
  osc.clock_law = ClockLaw::AccuratePhase;
  struct Case {
    float rate;
    double oscillator;
  };
  // A NaN rate becomes 48000, and the others are clamped to 8000..1536000, so 4000 gives 8000 and
  // 2000000 gives 1536000.
  for (const Case& c : {Case{kNaN, 48000.0}, Case{2000000.0f, 1536000.0}, Case{4000.0f, 8000.0}}) {
    const NodeRuntime r = runtime_of(osc, c.rate);
    EXPECT_EQ(std::get<OscillatorState>(r).kernel.sample_rate, c.oscillator) << c.rate;
  }
  // The LFO's rate is clamped to 0..40 Hz over its floor rate (8000 when not finite).
  ExecutableNode lfo = node_of(NodeKind{NodeKindCode::Lfo});
  struct LfoCase {
    float hz, rate, increment;
  };
  // The increment is the clamped frequency over the rate in use, in cycles per sample: 100 Hz at a
  // NaN rate gives 40 / 8000 = 0.005, and 2 Hz at 4000 gives 2 / 8000 = 0.00025. The LFO thus
  // answers a NaN rate with 8000 where the oscillator takes 48000.
  const LfoCase lfo_cases[] = {{100.0f, 48000.0f, 40.0f / 48000.0f},
                               {-3.0f, 48000.0f, 0.0f},
                               {100.0f, kNaN, 40.0f / 8000.0f},
                               {2.0f, 4000.0f, 2.0f / 8000.0f}};
  for (const LfoCase& c : lfo_cases) {
    std::get<std::vector<float>>(lfo.parameters.values)[0] = c.hz;
    EXPECT_EQ(std::get<LfoNode>(runtime_of(lfo, c.rate)).increment(), c.increment) << c.hz;
  }
}

TEST(NodeConstruction, SamplePlayersReadAtTheSampleOverTheVoiceRate) {
  ModularPatch patch;
  ModularPatchNode player;
  player.id = NodeId{1};
  player.kind = NodeKind{NodeKindCode::SamplePlayer, 0, 0, 9};
  ModularPatchNode output;
  output.id = NodeId{2};
  output.kind.code = NodeKindCode::Output;
  patch.nodes = {player, output};
  patch.output_node = NodeId{2};
  SampleAsset sample;
  sample.id = 9;
  sample.source_rate = 44100;
  sample.points.assign(64, 0.25f);
  patch.sample_banks = {sample};
  // The player goes through compile_patch because its speed depends on the sample's own rate, and
  // the sample reaches build_node_state through the compiled program in the last argument, which
  // runtime_of leaves empty.
  auto program = compile_patch(patch);
  ASSERT_TRUE(program) << program.error().message();
  const ExecutableNode& node = (**program).layout.nodes[0];
  const std::vector<float>& p = std::get<std::vector<float>>(node.parameters.values);
  // 44100 / 48000 = 0.91875; at 2000000 the divisor is the clamped rate 1536000, not the rate
  // asked for.
  for (const auto& [rate, scale] :
       {std::pair{48000.0f, 0.91875}, std::pair{2000000.0f, 44100.0 / 1536000.0}}) {
    const NodeRuntime r = build_node_state(node, row_of(node, rate).preparation, rate, p,
                                           node.parameters, 1u, {&**program, nullptr, 0});
    EXPECT_EQ(std::get<SamplePlayerNode>(r).playback.speed_scale(), scale) << rate;
  }
}

// --- evaluation --------------------------------------------------------------------------

struct Frame {
  std::vector<float> inputs;
  std::vector<float> outputs;
  PerformanceFrame<float> performance;
};

// Sizes both buffers from the node, so they fit whatever kind is under test. Inputs start at 0,
// and a test sets only the ones it means to drive.
Frame frame_for(const ExecutableNode& node) {
  return {std::vector<float>(node.inputs.size(), 0.0f),
          std::vector<float>(node.output_count, 0.0f),
          {}};
}

// The first flag tells the frame whether the controls changed; it is false here, so a test that
// varies it, such as the Unison one, calls process_frame itself. No refresh runs either, which is
// why values written straight into controls stay in place for the frame.
void run(NodeState& s, Frame& f, float rate = 48000.0f) {
  s.process_frame(f.inputs, false, f.performance, false, rate, f.outputs);
}

ExecutableNode accurate_oscillator() {
  ExecutableNode osc = node_of(NodeKind{NodeKindCode::Oscillator, 2});  // pulse
  osc.clock_law = ClockLaw::AccuratePhase;
  return osc;
}

TEST(NodeFrame, OscillatorPulseWidthSumsControlAndInput) {
  const ExecutableNode osc = accurate_oscillator();
  struct Case {
    float control, input;
    double width;
  };
  // The sum of control 4 and input 3 is kept within 0.05..0.95: 0.9 + 0.2 = 1.1 gives 0.95, and
  // 0.01 + 0 gives 0.05. A NaN input gives 0.5: the whole sum is replaced, and the control's 0.3
  // is lost with it.
  const Case cases[] = {{0.9f, 0.2f, 0.95f}, {0.3f, kFNaN, 0.5}, {0.01f, 0.0f, 0.05f}};
  for (const Case& c : cases) {
    NodeState s = build(osc);
    Frame f = frame_for(osc);
    f.inputs[0] = 440.0f;
    s.controls[4] = c.control;
    f.inputs[3] = c.input;
    run(s, f);
    EXPECT_EQ(std::get<OscillatorState>(s.runtime).kernel.pulse_width, c.width) << c.control;
  }
}

// The binary64 laws keep the kernel's tuning with the operands it came from; each step
// changes one operand (or overwrites the tuned fields) and the held states, on the voice's
// road and on the lanes' road, must keep the bits of a twin that tunes afresh every frame.
TEST(NodeFrame, AHeldOscillatorTuningFollowsEachChangeAsAFreshOneDoes) {
  ExecutableNode osc = node_of(NodeKind{NodeKindCode::Oscillator, 2}, true);  // pulse
  osc.clock_law = ClockLaw::AccuratePhaseWideTuning;
  osc.binary64_signals = true;
  // The steps add up: a value set by one stays for the ones after it, so the last step still runs
  // with the changed ratio, tunes and width. The second step repeats 220 on purpose; nothing
  // changes there, and the held tuning itself is put to the test.
  struct Step {
    const char* what;
    int operand;  // 0..3 inputs, 4..7 controls 0, 1, 2 and 4, 8 the kernel's rate, 9 planted
    double value;
  } steps[] = {
      {"first", 0, 220.0},
      {"held", 0, 220.0},
      {"the frequency", 0, 330.0},
      {"the transpose input", 1, 2.0},
      {"the linear FM", 2, 15.0},
      {"the width input", 3, 0.1},
      {"the ratio", 4, 1.5},
      {"the transpose", 5, -7.0},
      {"the fine tune", 6, 30.0},
      {"the width", 7, 0.3},
      {"the kernel's rate", 8, 96000.0},
      {"planted fields", 9, 0.0},
      {"a NaN frequency", 0, std::numeric_limits<double>::quiet_NaN()},
  };
  // Maps operands 4..7 to control numbers: operand 7 is kControl[7 - 4] = 4, the width, and
  // control 3 is skipped.
  constexpr int kControl[4] = {0, 1, 2, 4};
  NodeState held = build(osc, 48000.0f, true);
  NodeState lane = build(osc, 48000.0f, true);
  // The reference: its tuning is marked as not seen before each frame, so it is computed anew
  // while the other two may reuse theirs.
  NodeState fresh = build(osc, 48000.0f, true);
  ASSERT_TRUE(held.wide_controls.has_value());
  std::vector<double> in(osc.inputs.size(), 0.0);
  std::vector<float> none;
  dsp::PhaseMixtureWorkTotals tally{};
  // Bits rather than values, because the last step makes the frequency NaN, and NaN compares
  // unequal to itself; a plain comparison would also let +0 pass for -0.
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (NodeState* s : {&held, &lane, &fresh}) {
      OscillatorState& o = std::get<OscillatorState>(s->runtime);
      if (step.operand < 4) in[static_cast<std::size_t>(step.operand)] = step.value;
      if (step.operand >= 4 && step.operand < 8)
        (*s->wide_controls)[static_cast<std::size_t>(kControl[step.operand - 4])] = step.value;
      if (step.operand == 8) o.kernel.sample_rate = step.value;
      // Written behind the state's back while the operands stay the same: a state that compared
      // only its operands would keep the planted fields and differ from the twin, which tunes
      // again and overwrites them.
      if (step.operand == 9) o.kernel.rate = o.kernel.blep_width = o.kernel.leak = -3.0;
    }
    // The first frame meets the change and the next two run with it held, so both taking up and
    // reusing a tuning are compared.
    for (int n = 0; n < 3; ++n) {
      std::vector<double> got(osc.output_count), by_lane(osc.output_count), want(osc.output_count);
      held.process_wide_frame(in, false, {}, false, 48000.0f, got, none, none, false, tally);
      const WideLane one{&lane, in, by_lane, 60.0};
      NodeState::process_wide_lanes(std::span<const WideLane>(&one, 1));
      std::get<OscillatorState>(fresh.runtime).held_tuning.seen = false;
      fresh.process_wide_frame(in, false, {}, false, 48000.0f, want, none, none, false, tally);
      EXPECT_EQ(bits(got[0]), bits(want[0])) << "frame " << n;
      EXPECT_EQ(bits(by_lane[0]), bits(want[0])) << "frame " << n;
      const CompensatedOscillator& w = std::get<OscillatorState>(fresh.runtime).kernel;
      for (const NodeState* s : {&held, &lane}) {
        const CompensatedOscillator& k = std::get<OscillatorState>(s->runtime).kernel;
        EXPECT_EQ(bits(k.rate), bits(w.rate));
        EXPECT_EQ(bits(k.blep_width), bits(w.blep_width));
        EXPECT_EQ(bits(k.leak), bits(w.leak));
        EXPECT_EQ(bits(k.pulse_width), bits(w.pulse_width));
      }
    }
  }
}

TEST(NodeFrame, OscillatorFrequencyIsLimitedToTheRate) {
  const ExecutableNode osc = accurate_oscillator();
  struct Case {
    float asked;
    double runs;
  };
  // At 48000 the highest frequency is 21600, that is 0.45 of the rate. An infinite request is
  // replaced by 440 instead of being clamped to that limit, and a negative one becomes 0.
  const Case cases[] = {{30000.0f, 21600.0}, {kFInf, 440.0}, {-5.0f, 0.0}, {1000.0f, 1000.0}};
  for (const Case& c : cases) {
    NodeState s = build(osc);
    Frame f = frame_for(osc);
    f.inputs[0] = c.asked;
    run(s, f);
    EXPECT_EQ(std::get<OscillatorState>(s.runtime).kernel.rate, c.runs) << c.asked;
  }
  // The compact law limits the same way.
  ExecutableNode compact = node_of(NodeKind{NodeKindCode::Oscillator, 1});
  NodeState s = build(compact);
  Frame f = frame_for(compact);
  f.inputs[0] = 30000.0f;
  run(s, f);
  EXPECT_EQ(std::get<OscillatorState>(s.runtime).compact.increment, 21600.0f / 48000.0f);
}

TEST(NodeFrame, OutputsAreMadeFiniteAndClampedInBothEvaluations) {
  const ExecutableNode constant = node_of(NodeKind{NodeKindCode::Constant});
  struct Case {
    float value;
    float expected;
  };
  // Infinity becomes 0 and not the limit; only finite values are clamped, so -3000000 gives
  // -1000000 and 12.5 passes unchanged.
  const Case cases[] = {{kFNaN, 0.0f}, {-3000000.0f, -1000000.0f}, {kFInf, 0.0f}, {12.5f, 12.5f}};
  for (const Case& c : cases) {
    NodeState s = build(constant);
    s.controls[0] = c.value;
    Frame f = frame_for(constant);
    run(s, f);
    EXPECT_EQ(f.outputs[0], c.expected) << c.value;

    std::vector<double> wide_out(1, -7.0);
    std::vector<float> in_scratch(4), out_scratch(4);
    dsp::PhaseMixtureWorkTotals tally{};
    EXPECT_FALSE(s.process_wide_frame({}, false, {}, false, 48000.0f, wide_out, in_scratch,
                                      out_scratch, false, tally));
    EXPECT_EQ(wide_out[0], static_cast<double>(c.expected)) << c.value;
  }
}

// The output rule in both widths keeps the bits of its plain definition (finite values
// clamped to +-1,000,000, the others 0), signed zeros, subnormals and the limits included.
TEST(NodeFrame, OutputRuleKeepsTheBitsOfFiniteAndClamped) {
  // The argument is used only for its type: decltype(zero) makes T float in the first call and
  // double in the second, so both widths meet the same table.
  const auto check = [](auto zero) {
    using T = decltype(zero);
    using Limits = std::numeric_limits<T>;
    const T values[] = {Limits::quiet_NaN(),
                        -Limits::quiet_NaN(),
                        Limits::infinity(),
                        -Limits::infinity(),
                        T(0),
                        -T(0),
                        Limits::denorm_min(),
                        -Limits::min(),
                        T(1000000),
                        -T(1000000),
                        std::nextafter(T(1000000), T(2000000)),
                        -std::nextafter(T(1000000), T(2000000)),
                        Limits::max(),
                        -Limits::max(),
                        T(12.5),
                        T(-999999.5)};
    // Every length, so that each value meets both the whole-vector part and the tail.
    for (std::size_t n = 0; n <= std::size(values); ++n) {
      std::vector<T> out(std::begin(values), std::begin(values) + n);
      discipline_outputs(std::span<T>(out));
      for (std::size_t i = 0; i < out.size(); ++i) {
        const T v = values[i];
        const T want = std::isfinite(v) ? std::clamp(v, T(-1000000), T(1000000)) : T(0);
        // The sign needs its own check because -0 == +0: a negative zero must keep its sign, while
        // NaN and infinities of either sign must give +0.
        EXPECT_EQ(std::signbit(out[i]), std::signbit(want)) << v << " of " << n;
        EXPECT_EQ(out[i], want) << v << " of " << n;
      }
    }
  };
  check(0.0f);
  check(0.0);
}

TEST(NodeFrame, UnitDelayLeavesItsOutputToTheRenderLoop) {
  const ExecutableNode delay = node_of(NodeKind{NodeKindCode::UnitDelay});
  NodeState s = build(delay);
  // Held value, inputs and output buffer each get a different number (0.75, 1 and 3), so the zeros
  // at the end show that the frame copies none of them out and clears what was there.
  std::get<UnitDelayRuntime>(s.runtime).value = 0.75f;
  Frame f = frame_for(delay);
  std::fill(f.outputs.begin(), f.outputs.end(), 3.0f);
  f.inputs.assign(f.inputs.size(), 1.0f);
  run(s, f);
  for (float v : f.outputs) EXPECT_EQ(v, 0.0f);
}

TEST(NodeFrame, MixerComputesInBinary64) {
  ExecutableNode mixer = node_of(NodeKind{NodeKindCode::Mixer});
  mixer.binary64_signals = true;
  NodeState s = build(mixer);
  std::vector<double> in(mixer.inputs.size(), 0.0);
  // In binary32 the sum would lose its second term: near 0.1 neighbouring floats are about 7e-9
  // apart, far more than 1e-12. Only the signals are binary64 here; the parameters stay binary32.
  in[0] = 0.1;
  in[1] = 1e-12;
  std::vector<double> out(mixer.output_count);
  std::vector<float> none;
  dsp::PhaseMixtureWorkTotals tally{};
  s.process_wide_frame(in, false, {}, false, 48000.0f, out, none, none, false, tally);
  EXPECT_EQ(out[0], 0.1 + 1e-12);
}

// A native binary64 frame clears only the outputs its kind does not always write; any
// lane past those must still read 0 afterwards, whatever it held, in both parameter widths.
TEST(NodeFrame, NativeBinary64FramesLeaveNoStaleOutput) {
  const NodeKind kinds[] = {
      NodeKind{NodeKindCode::Performance}, NodeKind{NodeKindCode::Mixer},
      NodeKind{NodeKindCode::Vca},         NodeKind{NodeKindCode::Math, 2},
      NodeKind{NodeKindCode::Constant},    NodeKind{NodeKindCode::Output},
      NodeKind{NodeKindCode::Slew},
  };
  constexpr std::size_t kExtra = 3;
  for (const NodeKind& kind : kinds) {
    for (const bool wide_parameters : {false, true}) {
      ExecutableNode n = node_of(kind, wide_parameters);
      n.binary64_signals = true;
      NodeState s = build(n, 48000.0f, wide_parameters);
      const std::size_t count = n.output_count + kExtra;
      const WideRoad road = s.wide_road(count);
      SCOPED_TRACE(static_cast<int>(kind.code));
      // Narrow is the road that goes through a binary32 frame; each kind in the list must have a
      // native one, or the test would be checking the adapter instead.
      ASSERT_NE(road.kind, WideRoad::Kind::Narrow);
      // If written exceeded the node's own count, the lanes between would be taken as filled and
      // could keep the 7 they start with.
      EXPECT_LE(road.written, n.output_count);
      std::vector<double> in(n.inputs.size(), 0.5), out(count, 7.0);
      std::vector<float> none;
      dsp::PhaseMixtureWorkTotals tally{};
      s.process_wide_frame(in, false, {}, false, 48000.0f, out, none, none, false, tally);
      for (std::size_t k = n.output_count; k < count; ++k) EXPECT_EQ(out[k], 0.0) << k;
    }
  }
}

// A road planned for one state does not carry over to a state of another kind that took
// its place: the frame takes that state's own road and gives its bits.
TEST(NodeFrame, ARoadTakenForAnotherKindIsTakenAgain) {
  ExecutableNode folder = node_of(NodeKind{NodeKindCode::Wavefolder}, true);
  folder.binary64_signals = true;
  ExecutableNode mixer = node_of(NodeKind{NodeKindCode::Mixer});
  mixer.binary64_signals = true;
  // The state that planned this road is a temporary and gone by the next line; the road itself is
  // kept and handed to a mixer, whose own road is a native one.
  const WideRoad stale = build(folder, 48000.0f, true).wide_road(mixer.output_count);
  ASSERT_EQ(stale.kind, WideRoad::Kind::Narrow);
  NodeState replaced = build(mixer);
  NodeState planned = build(mixer);
  const std::vector<double> in = {0.1, 0.2, 0.3, 0.4};
  std::vector<double> got(mixer.output_count), want(mixer.output_count);
  // Empty scratch makes a wrong turn visible: the Narrow road needs room for the inputs and
  // outputs in binary32, and a frame that followed it would stop here.
  std::vector<float> none;
  dsp::PhaseMixtureWorkTotals tally{};
  const PerformanceFrame<double> performance;
  const PerformanceFrame<float> narrow;
  const WideFrameContext frame{performance, narrow, 48000.0f, none, none, false, tally};
  replaced.process_wide_frame(stale, in, false, false, got, frame);
  planned.process_wide_frame(planned.wide_road(want.size()), in, false, false, want, frame);
  EXPECT_EQ(got, want);
  EXPECT_NE(got[0], 0.0);
}

// The factor comes last, after the filter: 6 dB is 10^(6/20) = 10^0.3, about 1.995, and each
// louder output must equal the unity output times it to the last bit. If the gain acted inside the
// filter, rounding alone could break the equality.
TEST(NodeFrame, BinaryLadderRunsNativelyWithItsOutputGain) {
  ExecutableNode ladder = node_of(NodeKind{NodeKindCode::LadderFilter}, true);
  ladder.binary64_signals = ladder.binary64_filter = true;
  NodeState unity = build(ladder, 48000.0f, true);
  NodeState louder = build(ladder, 48000.0f, true);
  ASSERT_EQ(unity.index(), 14u);
  (*louder.wide_controls)[7] = 6.0;  // dB
  std::vector<double> in(ladder.inputs.size(), 0.0), a(ladder.output_count), b(a.size());
  std::vector<float> none;
  dsp::PhaseMixtureWorkTotals tally{};
  for (int i = 0; i < 32; ++i) {
    // A single impulse of 0.3 followed by silence; from then on the outputs come from the filter's
    // own state, so the gain is compared over its decay as well.
    in[0] = i == 0 ? 0.3 : 0.0;
    unity.process_wide_frame(in, false, {}, false, 48000.0f, a, none, none, false, tally);
    louder.process_wide_frame(in, false, {}, false, 48000.0f, b, none, none, false, tally);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(b[k], a[k] * std::pow(10.0, 0.3));
  }
  EXPECT_NE(a[4], static_cast<double>(static_cast<float>(a[4])));  // binary64 precision
}

TEST(NodeFrame, WavefolderFallsBackAtBinary32Precision) {
  // Binary64 signals and parameters, as every factory preset plays: the fallback reads the
  // binary32 mirror of the binary64 lanes.
  ExecutableNode folder = node_of(NodeKind{NodeKindCode::Wavefolder}, true);
  folder.binary64_signals = true;
  NodeState wide = build(folder, 48000.0f, true);
  ASSERT_TRUE(wide.wide_controls);
  ASSERT_EQ(wide.controls.size(), wide.wide_controls->size());
  folder = node_of(NodeKind{NodeKindCode::Wavefolder});
  NodeState narrow = build(folder);
  std::vector<double> in(folder.inputs.size(), 0.0);
  in[0] = 0.1234567890123;
  std::vector<double> out(folder.output_count);
  std::vector<float> in_scratch(16), out_scratch(16);
  dsp::PhaseMixtureWorkTotals tally{};
  // Both states run three frames, so that anything they carry from one frame to the next has to
  // agree too; only the last outputs are compared.
  for (int i = 0; i < 3; ++i)
    wide.process_wide_frame(in, false, {}, false, 48000.0f, out, in_scratch, out_scratch, false,
                            tally);
  Frame f = frame_for(folder);
  f.inputs[0] = static_cast<float>(in[0]);
  for (int i = 0; i < 3; ++i) run(narrow, f);
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], static_cast<double>(f.outputs[k]));
  EXPECT_NE(out[0], 0.0);
}

TEST(NodeFrame, FilterBankInBinary64KeepsTheBitsOfItsBinary32Frame) {
  // The binary64 frame runs natively, rounding each input to binary32 and widening each
  // output as the binary32 road around it would; with binary64 parameters (as the factory
  // presets play) it reads their binary32 mirror. Inputs with bits binary32 cannot hold,
  // past the signal limit and not finite, and a gain that takes outputs past the limit.
  for (const bool binary64 : {false, true}) {
    SCOPED_TRACE(binary64 ? "binary64 parameters" : "binary32 parameters");
    ExecutableNode wide_bank = node_of(NodeKind{NodeKindCode::FilterBank}, binary64);
    wide_bank.binary64_signals = binary64;
    NodeState wide = build(wide_bank, 48000.0f, binary64);
    ASSERT_EQ(wide.wide_controls.has_value(), binary64);
    EXPECT_EQ(wide.wide_road(15).kind, WideRoad::Kind::NarrowControls);
    const ExecutableNode bank = node_of(NodeKind{NodeKindCode::FilterBank});
    NodeState narrow = build(bank);
    // The same three settings go into the binary64 lanes and, below, into the binary32 ones of
    // both states. No refresh copies one set to the other in this test, so they are kept equal by
    // hand.
    if (binary64) {
      (*wide.wide_controls)[5] = 12.0;
      (*wide.wide_controls)[8 + 6] = 3.5;
      (*wide.wide_controls)[1] = 0.6;
    }
    for (NodeState* s : {&wide, &narrow}) {
      s->controls[5] = 12.0f;     // output gain, dB
      s->controls[8 + 6] = 3.5f;  // one band's level
      s->controls[1] = 0.6f;      // a wide band-pass Q
    }
    ASSERT_EQ(bank.output_count, 15u);
    const double inputs[] = {
        0.1234567890123, -0.3333333333333, 2.5e6, -7.0e5, kFNaN, 0.0, -kFInf, 1e-30};
    std::vector<double> in(bank.inputs.size(), 0.0);
    std::vector<double> out(bank.output_count, -7.0);
    std::vector<float> in_scratch(32), out_scratch(32);
    dsp::PhaseMixtureWorkTotals tally{};
    Frame f = frame_for(bank);
    bool clamped = false;
    for (int n = 0; n < 64; ++n) {
      // The eight inputs repeat, so each is met in eight of the 64 frames: four times with the
      // tuning shift at 0 and four times with it raised, at a different band level offset each
      // time.
      in[0] = inputs[n % std::size(inputs)];
      in[6] = 0.01 * n + 1e-9;              // a band level offset
      in[1] = n < 32 ? 0.0 : 0.7000000001;  // the tuning shift
      EXPECT_FALSE(wide.process_wide_frame(in, false, {}, false, 48000.0f, out, in_scratch,
                                           out_scratch, false, tally));
      for (std::size_t i = 0; i < in.size(); ++i) f.inputs[i] = static_cast<float>(in[i]);
      run(narrow, f);
      for (std::size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[k]),
                  std::bit_cast<std::uint64_t>(static_cast<double>(f.outputs[k])))
            << "frame " << n << " output " << k;
        clamped = clamped || std::fabs(out[k]) == 1e6;
      }
    }
    // Equal bits alone would not show that the limit was reached; this makes sure that the gain
    // really drove some output to 1000000 in the run.
    EXPECT_TRUE(clamped);
  }
}

TEST(NodeFrame, LfoInBinary64KeepsTheBitsOfItsBinary32Frame) {
  // Rate, level and offset: the values past the output limit and not finite are the
  // binary32 discipline's, which the native frame leaves to the binary64 one.
  struct Case {
    float level, offset;
  } const cases[] = {{0.8f, 0.1f}, {3.0e6f, 0.0f}, {1.0f, kFNaN}, {kFInf, 0.0f}};
  for (const bool binary64 : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << binary64 << " " << c.level << " " << c.offset);
      ExecutableNode wide_lfo = node_of(NodeKind{NodeKindCode::Lfo}, binary64);
      wide_lfo.binary64_signals = binary64;
      NodeState wide = build(wide_lfo, 48000.0f, binary64);
      // This road reads binary32 controls even when the node's parameters are binary64, so the
      // loop below writes only controls and leaves the wide lanes alone.
      EXPECT_EQ(wide.wide_road(1).kind, WideRoad::Kind::NarrowControls);
      const ExecutableNode lfo = node_of(NodeKind{NodeKindCode::Lfo});
      NodeState narrow = build(lfo);
      for (NodeState* s : {&wide, &narrow}) {
        s->controls[0] = 7.3f;  // Hz
        s->controls[1] = c.level;
        s->controls[2] = c.offset;
      }
      std::vector<double> in(lfo.inputs.size(), 0.0);
      std::vector<double> out(lfo.output_count, -7.0);
      std::vector<float> none;
      dsp::PhaseMixtureWorkTotals tally{};
      Frame f = frame_for(lfo);
      // At 7.3 Hz, 300 frames cover 300 * 7.3 / 48000, about 0.046 of a cycle, so the comparison
      // follows a short stretch of the wave.
      for (int n = 0; n < 300; ++n) {
        EXPECT_FALSE(
            wide.process_wide_frame(in, false, {}, false, 48000.0f, out, none, none, false, tally));
        run(narrow, f);
        for (std::size_t k = 0; k < out.size(); ++k) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]),
                    std::bit_cast<std::uint64_t>(static_cast<double>(f.outputs[k])))
              << "frame " << n << " output " << k;
        }
      }
    }
  }
}

TEST(NodeFrame, UnisonInBinary64KeepsTheBitsOfItsBinary32Frame) {
  // Saws and pulses with every input moving (with bits binary32 cannot hold) and the
  // controls reported changed only now and then, as the refresh reports them. Counts of 1,
  // 2, 3, 4, 8 and 9 give 3 to 11 outputs: the widening's groups of four, a last group that
  // overlaps the one before, a pair and a last one.
  struct Case {
    int count;
    float level;
    std::uint8_t waveform;  // 1 saw, 2 pulse (the only one that reads the pulse width input)
  };
  const Case cases[] = {{4, 0.7f, 1}, {4, 0.25f, 1}, {3, 0.5f, 1},  {9, 0.3f, 1},
                        {1, 0.6f, 2}, {2, 0.4f, 1},  {8, 0.35f, 2}, {9, 0.45f, 2}};
  for (const bool binary64 : {false, true}) {
    for (const auto& [count, level, waveform] : cases) {
      SCOPED_TRACE(testing::Message()
                   << binary64 << " " << count << " " << level << " " << int{waveform});
      const NodeKind kind{NodeKindCode::Unison, static_cast<std::uint8_t>(count), waveform};
      ExecutableNode wide_stack = node_of(kind, binary64);
      wide_stack.binary64_signals = binary64;
      NodeState wide = build(wide_stack, 48000.0f, binary64);
      EXPECT_EQ(wide.wide_road(wide_stack.output_count).kind, WideRoad::Kind::NarrowControls);
      const ExecutableNode stack = node_of(kind);
      NodeState narrow = build(stack);
      for (NodeState* s : {&wide, &narrow}) {
        s->controls[3] = level;
        s->controls[7] = 11.0f;  // detune, cents
      }
      std::vector<double> in(stack.inputs.size(), 0.0);
      std::vector<double> out(stack.output_count, -7.0);
      std::vector<float> none;
      dsp::PhaseMixtureWorkTotals tally{};
      Frame f = frame_for(stack);
      for (int n = 0; n < 300; ++n) {
        in[0] = 220.0 + 0.37 * n + 1e-9;  // Hz, with bits binary32 cannot hold
        // Each input its own path: transpose (semitones), linear FM (Hz), pulse width,
        // detune (cents) and spread offsets; a lane narrowed from its neighbour moves them.
        const double other[] = {0.25 + 0.003 * n, 3.0 - 0.011 * n, 0.1 - 0.0007 * n, 5.0 + 0.05 * n,
                                -0.2 + 0.0013 * n};
        for (std::size_t i = 1; i < in.size() && i <= 5; ++i) in[i] = other[i - 1] + 1e-11;
        for (std::size_t i = 0; i < in.size(); ++i) f.inputs[i] = static_cast<float>(in[i]);
        // True on frames 0, 50, 100, 150, 200 and 250. Both states get the same flag, so whatever
        // they keep between changes is kept over the same 49 frames.
        const bool changed = n % 50 == 0;
        EXPECT_FALSE(wide.process_wide_frame(in, changed, {}, false, 48000.0f, out, none, none,
                                             false, tally));
        narrow.process_frame(f.inputs, changed, f.performance, false, 48000.0f, f.outputs);
        for (std::size_t k = 0; k < out.size(); ++k) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]),
                    std::bit_cast<std::uint64_t>(static_cast<double>(f.outputs[k])))
              << "frame " << n << " output " << k;
        }
      }
    }
  }
}

TEST(NodeFrame, OutputInBinary64DisciplinesBothOutputs) {
  // The Output's two products leave the frame finite and within the signal limit, the
  // others +0, on both native roads (binary64 parameters and binary32 ones): inputs past
  // the limit on either side, not finite, signed zeros, and a gain that takes a small input
  // past the limit. Each output is compared with the direct formula's disciplined bits.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kLimit = 1000000.0;
  struct Case {
    double gain, balance, left, right;
  };
  // With gain 3 both sides pass the limit from inputs within it: 3 * 999999 = 2999997 gives
  // 1000000, and 3 * -400000 = -1200000 gives -1000000. Balance 0 makes both square roots 1.
  const Case cases[] = {
      {0.8, 0.25, 0.3, -0.7},     {0.8, 0.25, 2e6, -3e6},     {0.8, -0.5, kNaN, 0.5},
      {0.8, 0.5, -0.25, kInf},    {0.8, 0.0, -kInf, -0.0},    {1.0, 0.0, -0.0, 0.0},
      {3.0, 0.0, 999999.0, -4e5}, {0.8, 0.25, 1e308, -1e308}, {0.8, 0.75, 0.1, kNaN},
  };
  for (const bool binary64 : {false, true}) {
    SCOPED_TRACE(binary64 ? "binary64 parameters" : "binary32 parameters");
    ExecutableNode output = node_of(NodeKind{NodeKindCode::Output}, binary64);
    output.binary64_signals = true;
    NodeState s = build(output, 48000.0f, binary64);
    ASSERT_EQ(s.wide_controls.has_value(), binary64);
    EXPECT_EQ(s.wide_road(2).kind,
              binary64 ? WideRoad::Kind::WideControls : WideRoad::Kind::NarrowControls);
    std::vector<float> none;
    dsp::PhaseMixtureWorkTotals tally{};
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message()
                   << k.gain << " " << k.balance << " " << k.left << " " << k.right);
      s.controls[0] = static_cast<float>(k.gain);
      s.controls[1] = static_cast<float>(k.balance);
      if (binary64) {
        (*s.wide_controls)[0] = k.gain;
        (*s.wide_controls)[1] = k.balance;
      }
      const std::vector<double> in = {k.left, k.right};
      std::vector<double> out(2, -7.0);
      EXPECT_FALSE(
          s.process_wide_frame(in, false, {}, false, 48000.0f, out, none, none, false, tally));
      // The expected value starts from the control the road reads: 0.8 rounded to binary32 widens
      // to about 0.80000001192, so using 0.8 itself would miss the bits when the parameters are
      // binary32.
      const double g = binary64 ? k.gain : static_cast<double>(static_cast<float>(k.gain));
      const double b = binary64 ? k.balance : static_cast<double>(static_cast<float>(k.balance));
      // Balance shifts level between the sides through square roots: at 0.25 the left is scaled by
      // sqrt(0.75), about 0.866, and the right by sqrt(1.25), about 1.118. The multiplications go
      // from left to right, since another order can round to other bits.
      const double raw[] = {g * in[0] * std::sqrt(1.0 - b), g * in[1] * std::sqrt(1.0 + b)};
      for (std::size_t i = 0; i < 2; ++i) {
        const double want = std::isfinite(raw[i]) ? std::clamp(raw[i], -kLimit, kLimit) : 0.0;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[i]), std::bit_cast<std::uint64_t>(want))
            << "output " << i << ": " << out[i] << " against " << want;
      }
    }
  }
}

TEST(NodeFrame, SlewRunsNativelyInBinary64) {
  // The parameters stay binary32 and only the signals become binary64. Passing 0.1 on in binary32
  // would give about 0.10000000149, so the exact 0.1 at the end shows that the signal was not
  // rounded.
  ExecutableNode slew = node_of(NodeKind{NodeKindCode::Slew});
  slew.binary64_signals = true;
  NodeState s = build(slew);
  std::vector<double> in(slew.inputs.size(), 0.0);
  in[0] = 0.1;
  in[2] = 1.0;  // bypass: the output follows the target at once
  std::vector<double> out(slew.output_count);
  std::vector<float> none;
  dsp::PhaseMixtureWorkTotals tally{};
  s.process_wide_frame(in, false, {}, false, 48000.0f, out, none, none, false, tally);
  EXPECT_EQ(out[1], 0.1);  // binary64 precision: no binary32 scratch was needed
}

// Where a ladder has brought voices together, their envelopes and utilities run in lanes:
// each lane keeps the bits its state gives alone, outputs past the ones the kind writes
// included, through inputs past the limit, not finite and of either sign held long enough
// for an envelope to move. The performance utility reads lanes a lane does not carry, and
// binary32 controls take the frame's other road: neither runs in lanes.
TEST(NodeFrame, EnvelopesUtilitiesAndTheLadderInLanesKeepTheBitsOfEachStateAlone) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {1.0, 0.3, -0.7, 2e6, 0.0, kNaN, 1.0, -3e6, kInf, -0.0, -kInf, 0.9};
  constexpr std::size_t kValues = std::size(values);
  struct Case {
    NodeKind kind;
    bool wide_parameters;
    bool lanes;
  };
  const Case cases[] = {
      {NodeKind{NodeKindCode::Mixer}, true, true},
      {NodeKind{NodeKindCode::Output}, true, true},
      {NodeKind{NodeKindCode::Vca}, true, true},
      {NodeKind{NodeKindCode::Math, 2}, true, true},
      {NodeKind{NodeKindCode::Constant}, true, true},
      {NodeKind{NodeKindCode::Envelope}, false, true},
      {NodeKind{NodeKindCode::Envelope}, true, true},
      {NodeKind{NodeKindCode::LadderFilter}, true, true},
      {NodeKind{NodeKindCode::Performance}, true, false},
      {NodeKind{NodeKindCode::Mixer}, false, false},
  };
  // Five is a multiple of neither 2 nor 4, so lanes taken in pairs or fours leave one over.
  constexpr std::size_t kLanes = 5;
  constexpr std::size_t kExtra = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind.code) << " " << c.wide_parameters);
    ExecutableNode n = node_of(c.kind, c.wide_parameters);
    n.binary64_signals = true;
    n.binary64_filter = c.kind.code == NodeKindCode::LadderFilter;
    std::vector<NodeState> alone, together;
    for (std::size_t j = 0; j < kLanes; ++j) {
      alone.push_back(build(n, 48000.0f, c.wide_parameters));
      together.push_back(build(n, 48000.0f, c.wide_parameters));
    }
    // Utilities' controls each their own value, so that a control read in another's place
    // shows; the envelope keeps its catalog times.
    if (c.kind.code != NodeKindCode::Envelope) {
      for (std::vector<NodeState>* states : {&alone, &together}) {
        for (NodeState& state : *states) {
          for (std::size_t k = 0; k < state.controls.size(); ++k) {
            const double value = 0.3 + 0.17 * static_cast<double>(k);
            state.controls[k] = static_cast<float>(value);
            if (state.wide_controls) (*state.wide_controls)[k] = value;
          }
        }
      }
    }
    const std::size_t count = n.output_count + kExtra;
    const WideRoad road = alone[0].wide_road(count);
    ASSERT_EQ(together[0].runs_in_lanes(road), c.lanes);
    if (!c.lanes) continue;
    std::vector<std::vector<double>> in(kLanes, std::vector<double>(n.inputs.size()));
    std::vector<std::vector<double>> want(kLanes), got(kLanes);
    std::vector<float> input_scratch(8), output_scratch(8);
    dsp::PhaseMixtureWorkTotals tally{};
    const PerformanceFrame<double> performance;
    const PerformanceFrame<float> narrow;
    const WideFrameContext frame{performance,    narrow, 48000.0f, input_scratch,
                                 output_scratch, false,  tally};
    for (int f = 0; f < 600; ++f) {
      WideLane lanes[kLanes];
      for (std::size_t j = 0; j < kLanes; ++j) {
        // Each value is held for 40 frames, and 600 frames make 15 such stretches, enough to pass
        // through all 12 values. The offsets 5 * j and 7 * i set lanes and inputs apart: at frame
        // 80, input 0 of lane 1 takes entry (2 + 5) % 12 = 7, which is -3000000.
        for (std::size_t i = 0; i < in[j].size(); ++i)
          in[j][i] = values[(static_cast<std::size_t>(f) / 40 + 5 * j + 7 * i) % kValues];
        // Refilled before each frame: an output left unwritten would otherwise still hold the
        // equal value of the frame before and hide the difference.
        want[j].assign(count, -7.0);
        got[j].assign(count, -7.0);
        EXPECT_FALSE(alone[j].process_wide_frame(road, in[j], false, false, want[j], frame));
        lanes[j] = {&together[j], in[j], got[j], 60.0};
      }
      // Called once all five lanes are filled in; a lane points to its state and to buffers that
      // must stay alive until the call returns.
      NodeState::process_wide_lanes(lanes);
      for (std::size_t j = 0; j < kLanes; ++j) {
        for (std::size_t k = 0; k < count; ++k)
          ASSERT_EQ(std::bit_cast<std::uint64_t>(got[j][k]),
                    std::bit_cast<std::uint64_t>(want[j][k]))
              << "frame " << f << " lane " << j << " output " << k << ": " << got[j][k]
              << " against " << want[j][k];
      }
    }
  }
}

TEST(NodeFrameDeathTest, UnreachableVariantsAndShortScratchStop) {
  const ExecutableNode constant = node_of(NodeKind{NodeKindCode::Constant});
  struct Case {
    // Replaces the runtime of a finished Constant state by variant index, since building from a
    // node gives a variant that fits its row. The rest of the state still describes the Constant,
    // so it is the variant in runtime that leads to the abort.
    void (*emplace)(NodeRuntime&);
    const char* text;
  };
  const Case cases[] = {
      {[](NodeRuntime& r) { r.emplace<6>(48000.0f, 0.0, std::uint8_t{0}, nullptr); },
       "native FM requires the validated wide entry"},
      {[](NodeRuntime& r) { r.emplace<14>(48000.0); }, "native wide filter cannot enter binary32"},
      {[](NodeRuntime& r) { r.emplace<15>(48000.0); }, "native wide filter cannot enter binary32"},
      {[](NodeRuntime& r) {
         r.emplace<28>(NodeKind{NodeKindCode::UnitDelay}, std::span<const float>{},
                       InputBindings{});
       },
       "wide value state requires precise signal"},
      {[](NodeRuntime& r) {
         const std::vector<double> c(40, 0.0);
         r.emplace<32>(48000.0f, 2, false, std::span<const double>(c), InputBindings{});
       },
       "native function cannot enter binary32 dispatcher"},
  };
  for (const Case& c : cases) {
    NodeState s = build(constant);
    c.emplace(s.runtime);
    Frame f = frame_for(constant);
    EXPECT_DEATH(run(s, f), c.text);
  }
  // The Wavefolder serves here because its wide frame falls back to binary32 and so needs both
  // scratch spans.
  ExecutableNode folder = node_of(NodeKind{NodeKindCode::Wavefolder});
  NodeState s = build(folder);
  std::vector<double> in(folder.inputs.size()), out(folder.output_count);
  // Two entries are too few for either side of this node, while 16 are enough. The two calls
  // shorten one span at a time, so each message comes from its own check.
  std::vector<float> short_scratch(2), scratch(16);
  dsp::PhaseMixtureWorkTotals tally{};
  EXPECT_DEATH(s.process_wide_frame(in, false, {}, false, 48000.0f, out, short_scratch, scratch,
                                    false, tally),
               "compiled adapter input span");
  EXPECT_DEATH(s.process_wide_frame(in, false, {}, false, 48000.0f, out, scratch, short_scratch,
                                    false, tally),
               "compiled adapter output span");
}

}  // namespace
}  // namespace synth

/*
 * Checks the binary32 frames of the ordinary utility nodes and of the wavefolder, which has a node
 * type of its own. A frame takes input ports, controls and an output span; the VCA also keeps its
 * curve and denominator between frames, and the wavefolder keeps the previous input and the reset
 * level. Tests therefore either build a fresh node per case or rely on the order of frames. The
 * fold's closed-form mean is checked on its own first, as the node's wet output is that mean
 * between successive driven inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/utility_node.h"
#include "synth/wavefolder_node.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Processes one frame and returns port 0. The node is taken by reference, so its cached state
// carries over to the next call.
float frame(UtilityNode& n, std::vector<float> in, std::vector<float> c) {
  std::vector<float> out(2, 0.0f);
  n.process_frame(in, c, {}, out);
  return out[0];
}

TEST(UtilityNode, VcaShapesItsControlResponse) {
  struct Case {
    float control, bias, curve;
    float expected;  // gain 2, audio 1
  };
  const float curved = static_cast<float>(std::expm1(4.0) / std::expm1(8.0));
  // Control plus bias is held to 0..1 and then shaped: 0.25 + 0.25 = 0.5 gives 2 x 0.5 = 1 when
  // linear, and 1.2 gives the full gain of 2. Curve 20 gives the same result as 8, a NaN curve is
  // linear, and a NaN control is silent.
  const Case cases[] = {
      {0.5f, 0.0f, 0.0f, 1.0f},   {0.5f, 0.0f, 8.0f, 2.0f * curved},  {1.2f, 0.0f, 8.0f, 2.0f},
      {-0.3f, 0.0f, 8.0f, 0.0f},  {0.0f, 0.0f, 0.0f, 0.0f},           {0.5f, 0.0f, NAN, 1.0f},
      {0.25f, 0.25f, 0.0f, 1.0f}, {0.5f, 0.0f, 20.0f, 2.0f * curved}, {NAN, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    // Created with curve 0, so a case with another curve must refresh the cache in its first
    // frame.
    UtilityNode n = UtilityNode::create(NodeKind{NodeKindCode::Vca}, std::vector<float>{2, 0, 0});
    EXPECT_EQ(frame(n, {1.0f, k.control}, {2.0f, k.bias, k.curve}), k.expected)
        << k.control << " " << k.curve;
  }
  EXPECT_NEAR(curved, 0.01799, 1e-5);

  UtilityNode n = UtilityNode::create(NodeKind{NodeKindCode::Vca}, std::vector<float>{1, 0, 2});
  EXPECT_EQ(n.curve_denominator, std::expm1(2.0));
  n.curve_denominator = 5.0;  // the same bits must not recompute it
  frame(n, {1.0f, 0.5f}, {1.0f, 0.0f, 2.0f});
  EXPECT_EQ(n.curve_denominator, 5.0);
  frame(n, {1.0f, 0.5f}, {1.0f, 0.0f, NAN});
  EXPECT_EQ(n.curve, 0.0f);
  EXPECT_EQ(n.curve_denominator, 0.0);
}

TEST(UtilityNode, MathMixerConstantAndOutput) {
  struct Case {
    MathOperation op;
    float a, b, expected;  // scale 1, offset 0
  };
  // Minimum and Maximum pass over a NaN operand, Absolute ignores b, and Clamp limits a to plus or
  // minus |b|: 5 with b = -2 gives 2, and with b = 0 gives 0.
  const Case cases[] = {
      {MathOperation::Add, 1, 2, 3},        {MathOperation::Subtract, 1, 2, -1},
      {MathOperation::Multiply, 3, -2, -6}, {MathOperation::Minimum, NAN, 3, 3},
      {MathOperation::Minimum, 2, 3, 2},    {MathOperation::Maximum, 1, NAN, 1},
      {MathOperation::Maximum, NAN, 1, 1},  {MathOperation::Absolute, -4, 9, 4},
      {MathOperation::Clamp, 5, -2, 2},     {MathOperation::Clamp, 5, 0, 0},
      {MathOperation::Clamp, -5, 3, -3},
  };
  for (const Case& c : cases) {
    const NodeKind kind{NodeKindCode::Math, static_cast<std::uint8_t>(c.op)};
    UtilityNode n = UtilityNode::create(kind, {});
    EXPECT_EQ(frame(n, {c.a, c.b}, {1.0f, 0.0f}), c.expected) << int(c.op);
  }
  UtilityNode scaled = UtilityNode::create(NodeKind{NodeKindCode::Math, 0}, {});
  // The scale is applied before the offset: (1 + 2) x -2 + 0.5 = -5.5.
  EXPECT_EQ(frame(scaled, {1.0f, 2.0f}, {-2.0f, 0.5f}), -5.5f);

  UtilityNode mixer = UtilityNode::create(NodeKind{NodeKindCode::Mixer}, {});
  EXPECT_EQ(frame(mixer, {1, 2, 3, 4}, {1, 0.5f, -1, 0.25f}), 0.0f + 1 + 1 - 3 + 1);
  UtilityNode constant = UtilityNode::create(NodeKind{NodeKindCode::Constant}, {});
  EXPECT_EQ(frame(constant, {}, {-7.5f}), -7.5f);

  UtilityNode output = UtilityNode::create(NodeKind{NodeKindCode::Output}, {});
  std::vector<float> out(2);
  output.process_frame(std::vector<float>{0.5f, 0.25f}, std::vector<float>{2.0f, -1.0f}, {}, out);
  EXPECT_EQ(out[0], 2.0f * 0.5f * std::sqrt(2.0f));
  EXPECT_EQ(out[1], 0.0f);
  output.process_frame(std::vector<float>{0.5f, 0.5f}, std::vector<float>{2.0f, 0.0f}, {}, out);
  EXPECT_EQ(out, (std::vector<float>{1.0f, 1.0f}));

  UtilityNode perf = UtilityNode::create(NodeKind{NodeKindCode::Performance}, {});
  // The NaN lane is why the loop compares bits: NaN never equals itself, and a pass-through must
  // keep it.
  const std::vector<float> lanes{440.0f, 69.0f, 1.0f, 0.8f, 0.1f, 0.2f, -0.3f, NAN};
  std::vector<float> eight(8);
  perf.process_frame({}, {}, lanes, eight);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(eight[i]), std::bit_cast<std::uint32_t>(lanes[i]));
  }
}

TEST(UtilityNodeDeath, BrokenLayoutsAbort) {
  EXPECT_DEATH(UtilityNode::create(NodeKind{NodeKindCode::Wavefolder}, {}),
               "construction bound an ordinary utility node");
  // A checkpoint may be copied just between nodes of one kind; a mixer refuses a constant's state
  // instead of taking it over.
  EXPECT_DEATH(
      {
        UtilityNode a = UtilityNode::create(NodeKind{NodeKindCode::Mixer}, {});
        a.copy_from_checkpoint(UtilityNode::create(NodeKind{NodeKindCode::Constant}, {}));
      },
      "checkpoint utility kind");
  EXPECT_DEATH(
      {
        UtilityNode p = UtilityNode::create(NodeKind{NodeKindCode::Performance}, {});
        std::vector<float> seven(7);
        p.process_frame({}, {}, std::vector<float>(8), seven);
      },
      "fewer ports");
}

TEST(Wavefolder, FoldAndIntegralAgree) {
  // The fold is the identity on [-1, 1] and reflects at each odd integer, with period 4: 1.5 comes
  // back to 0.5, and 9 is 8 + 1, hence 1.
  const std::pair<double, double> fold[] = {{0.5, 0.5},  {1.0, 1.0},   {1.5, 0.5},  {3.0, -1.0},
                                            {3.5, -0.5}, {-1.5, -0.5}, {-3.5, 0.5}, {9.0, 1.0}};
  for (const auto& [u, t] : fold) EXPECT_EQ(wavefold(u), t) << u;
  // The mean against a fine midpoint sum of the fold.
  const std::pair<double, double> spans[] = {{0.5, 1.5},   {1.5, 0.5},  {2.9, 3.4},
                                             {-3.2, -2.6}, {-0.3, 0.2}, {0.0, 10.0},
                                             {-7.3, 1.1},  {3.5, 4.5},  {-1.2, -0.9}};
  for (const auto& [p, u] : spans) {
    const int n = 200000;
    double sum = 0.0;
    // The midpoint rule is exact on straight pieces, so the error comes just from the few slices
    // holding a cusp. Spans that run downwards, such as 1.5 to 0.5, must give the same mean as
    // upwards.
    for (int i = 0; i < n; ++i) sum += wavefold(p + (u - p) * (i + 0.5) / n);
    EXPECT_NEAR(wavefold_mean(p, u), sum / n, 1e-6) << p << " " << u;
  }
  EXPECT_EQ(wavefold_mean(0.5, 1.5), 0.75);
  // Whole periods cancel: 0 to 8 adds nothing, and 8 to 10 is one triangle of area 1, so the mean
  // is 1 / 10.
  EXPECT_EQ(wavefold_mean(0.0, 10.0), 0.1);
}

// The first entry is the drive of 2 that the expected values build on, and the last one lets a
// note start clear the history.
std::vector<float> folder_parameters() {
  return {2, 0, 1, 1, 1, 0, 1};
}

TEST(Wavefolder, NodeFoldsAlignsAndReportsPolarity) {
  WavefolderNode n;
  std::vector<float> in(6, 0.0f);
  std::vector<float> out(4);
  const std::vector<float> p = folder_parameters();
  in[0] = 0.25f;
  n.process(in, p, out);
  in[0] = 0.75f;
  n.process(in, p, out);
  EXPECT_EQ(out[1], 0.75f);  // u from 0.5 to 1.5 across the cusp at 1
  EXPECT_EQ(out[2], 0.5f);   // dry: the mean of 0.25 and 0.75
  EXPECT_EQ(out[0], 0.75f);  // mix 1
  EXPECT_EQ(out[3], -1.0f);  // u = 1.5 on the falling piece
  // With an unchanged input the interval has zero width, so the mean must become the fold at that
  // point rather than a division by zero.
  n.process(in, p, out);
  EXPECT_EQ(out[1], 0.5f);  // constant input: T(1.5)
  EXPECT_EQ(out[2], 0.75f);

  struct Case {
    float input;
    float polarity;
  };
  // Polarity is the slope of the piece u lies on, and a cusp belongs to the piece that follows it:
  // u = 1 already counts as falling, u = -1 and u = 3 as rising.
  const Case polarity[] = {{0.5f, -1.0f}, {-0.5f, 1.0f}, {0.0f, 1.0f}, {1.5f, 1.0f}};
  for (const Case& c : polarity) {
    WavefolderNode m;
    in[0] = c.input;
    m.process(in, p, out);
    EXPECT_EQ(out[3], c.polarity) << c.input;  // drive 2: u = 2 x input
  }

  // A rising reset forgets the history: dry is x / 2 and the interval starts at 0.
  WavefolderNode r;
  // This first frame leaves 0.4 in the history and the reset input low. Without it the next frame
  // could not show that the reset cleared anything.
  in[0] = 0.4f;
  r.process(in, p, out);
  in[5] = 1.0f;
  r.process(in, p, out);
  EXPECT_EQ(out[2], 0.2f);
  EXPECT_EQ(out[1], static_cast<float>(wavefold_mean(0.0, 0.8)));
  r.process(in, p, out);  // held high: no second reset
  EXPECT_EQ(out[2], 0.4f);

  // Controls: CV adds before the clamp, bad values take their defaults.
  WavefolderNode k;
  std::vector<float> cv(6, 0.0f);
  cv[0] = NAN;
  cv[1] = 100.0f;
  cv[4] = -3.0f;
  // Drive 2 + 100 is held to 32, offset 9 to 4, and the CV of -3 pulls the mix down to 0.
  std::vector<float> bad = {2, NAN, 1, 1, NAN, 9};
  k.process(cv, bad, out);
  EXPECT_EQ(k.controls.drive, 32.0f);
  EXPECT_EQ(k.controls.bias, 0.0f);
  EXPECT_EQ(k.controls.mix, 0.0f);
  EXPECT_EQ(k.controls.output_gain, 1.0f);
  EXPECT_EQ(k.controls.output_offset, 4.0f);
  EXPECT_EQ(out[0], 4.0f);  // dry 0 with a NaN input, plus the offset

  k.restart_on_note(std::vector<float>{2, 0, 1, 1, 1, 0, 0});
  // Plants a history by hand: a note start with the last parameter at 0 must leave it, and one
  // with 1 must clear it.
  k.previous_input = 0.3;
  k.restart_on_note(std::vector<float>{2, 0, 1, 1, 1, 0, 0});
  EXPECT_EQ(k.previous_input, 0.3);
  k.restart_on_note(p);
  EXPECT_EQ(k.previous_input, 0.0);
}

TEST(Wavefolder, FramesAllocateNothing) {
  WavefolderNode n;
  UtilityNode vca = UtilityNode::create(NodeKind{NodeKindCode::Vca}, std::vector<float>{1, 0, 3});
  std::vector<float> in(6, 0.0f);
  std::vector<float> out(4);
  const std::vector<float> p = folder_parameters();
  const std::vector<float> vc{1.0f, 0.0f, 3.0f};
  float sum = 0.0f;
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 1000; ++i) {
    in[0] = std::sin(0.01f * i);
    // One rising ramp serves as the folder's drive CV and as the VCA's control, so both run into
    // their upper limits: the control passes 1 at i = 4, and the drive reaches 32 near i = 100.
    in[1] = 0.3f * i;
    n.process(in, p, out);
    sum += out[0];
    vca.process_frame(std::span(in).first(2), vc, {}, std::span(out).first(1));
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace synth

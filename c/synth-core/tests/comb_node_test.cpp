// The comb resonator node's frame: reads at the designed delay, the reset edge, control
// sanitising and the flushing of non-finite values.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "synth/comb_resonator.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ratio, transpose, fine, feedback/decay, damping, excitation, output gain, mix.
std::array<float, 8> parameters(float loop = 0.5f) {
  return {1.0f, 0.0f, 0.0f, loop, 0.25f, 1.0f, 1.0f, 1.0f};
}

struct Comb {
  CombNode node;
  std::array<float, kCombInputs> in{};
  std::array<float, kCombOutputs> out{};
  std::array<float, 8> p = parameters();

  explicit Comb(std::uint8_t variant = 0)
      : node(CombNode::build(comb_memory::layout(48000.0f, 40), variant, parameters())) {
    in[1] = 440.0f;
  }
  const std::array<float, kCombOutputs>& frame(float audio, float reset = 0.0f) {
    in[0] = audio;
    in[8] = reset;
    node.process_frame(in, p, out);
    return out;
  }
  // A plain delay of D + w samples: no feedback, no damping.
  void pin_delay(std::uint64_t d, double w) {
    frame(0.0f);  // the controls are designed; the design below stays while they do
    node.design.delay_samples = d;
    node.design.interpolation_weight = w;
    node.design.actual_feedback = 0.0;
    node.design.damping = 0.0;
  }
};

float signal(int n) {
  return static_cast<float>(n % 7) - 2.5f;
}

TEST(CombNode, ReadsTheTwoTapsBehindTheDelay) {
  Comb c;
  c.pin_delay(100, 0.25);
  std::vector<float> written;
  for (int n = 0; n < 300; ++n) {
    const float wet = c.frame(signal(n))[1];
    written.push_back(signal(n));
    const int k = static_cast<int>(written.size()) - 1;  // this frame's sample
    if (k < 102) continue;  // the taps reach back to the frame before the first
    const double a = written[k - 100];
    const double b = written[k - 101];
    ASSERT_EQ(wet, static_cast<float>(0.75 * a + 0.25 * b)) << n;
  }
}

TEST(CombNode, AResetInvalidatesTheHistoryOnceWhileHeld) {
  Comb c;
  c.pin_delay(100, 0.25);
  for (int n = 0; n < 200; ++n) c.frame(1.0f);
  ASSERT_NE(c.frame(1.0f)[1], 0.0f);
  for (int k = 0; k < 300; ++k) {
    const float wet = c.frame(1.0f, 1.0f)[1];
    if (k < 100) {
      ASSERT_EQ(wet, 0.0f) << k;
    } else if (k == 100) {
      ASSERT_EQ(wet, 0.75f);  // the tap behind it is not valid yet
    } else {
      ASSERT_EQ(wet, 1.0f) << k;
    }
  }
  EXPECT_EQ(c.frame(1.0f, 0.0f)[1], 1.0f);
  EXPECT_EQ(c.frame(1.0f, 1.0f)[1], 0.0f);  // a new rise resets again
}

TEST(CombNode, NonFiniteValuesNeverEnterTheLoop) {
  Comb c;
  c.p[3] = 0.99f;
  for (int n = 0; n < 50; ++n) c.frame(n == 0 ? 1.0f : 0.0f);
  const auto& out = c.frame(kNaN);
  EXPECT_EQ(out[2], 0.0f);  // dry
  EXPECT_TRUE(std::isfinite(out[3]));
  c.p[5] = std::numeric_limits<float>::infinity();  // excitation gain takes its default
  EXPECT_TRUE(std::isfinite(c.frame(std::numeric_limits<float>::max())[3]));
  for (double v : c.node.history) ASSERT_TRUE(std::isfinite(v));
}

TEST(CombNode, TuningRequestsAreSanitised) {
  struct Case {
    float frequency, linear_fm, transpose;
    float tuning;
  };
  const Case cases[] = {
      {20000.0f, 0.0f, 0.0f, 6000.0f},
      {10.0f, 0.0f, 0.0f, 40.0f},
      {kNaN, 0.0f, 0.0f, 440.0f},
      {220.0f, 0.0f, 12.0f, 440.0f},
      {200.0f, 30.0f, 0.0f, 230.0f},
      {1.0f, 0.0f, 500.0f, 6000.0f},  // clamped to 192 semitones, then to rate / 8
  };
  for (const Case& k : cases) {
    Comb c;
    c.in[1] = k.frequency;
    c.in[3] = k.linear_fm;
    c.in[2] = k.transpose;
    EXPECT_EQ(c.frame(0.0f)[9], k.tuning) << k.frequency << " " << k.transpose;
  }
}

TEST(CombNode, EachModeIgnoresTheOtherModesOffset) {
  for (std::uint8_t variant : {0, 1, 2}) {
    Comb plain(variant), offset(variant);
    plain.p[3] = variant == 0 ? 0.5f : 800.0f;
    offset.p[3] = plain.p[3];
    offset.in[variant == 0 ? 6 : 4] = 0.3f;  // decay offset in feedback mode and vice versa
    plain.frame(0.0f);
    offset.frame(0.0f);
    EXPECT_EQ(plain.node.design, offset.node.design) << int(variant);
    offset.in[variant == 0 ? 4 : 6] = variant == 0 ? 0.3f : 300.0f;
    offset.frame(0.0f);
    EXPECT_NE(plain.node.design, offset.node.design) << int(variant);
  }
}

TEST(CombNode, CachesTheTranspositionAndTheDesign) {
  Comb c;
  c.frame(0.0f);
  c.node.transposition_ratio = 1.0f;  // equal bits of the semitone sum keep the factor
  c.in[2] = 0.0f;
  c.frame(0.0f);
  EXPECT_EQ(c.node.transposition_ratio, 1.0f);
  c.node.design.delay_samples = 7;  // unchanged controls keep the design
  c.frame(0.0f);
  EXPECT_EQ(c.node.design.delay_samples, 7u);
  c.in[1] = 441.0f;
  c.frame(0.0f);
  EXPECT_NE(c.node.design.delay_samples, 7u);
}

TEST(CombNode, BuildStartsEmptyAtWriteZeroAndCopiesCheckpoints) {
  const CombNode fresh = CombNode::build(comb_memory::layout(48000.0f, 40), 1, parameters(900));
  EXPECT_EQ(fresh.write_position, 0u);
  EXPECT_EQ(fresh.fill, 0u);
  EXPECT_EQ(fresh.history.size(), 1204u);
  EXPECT_EQ(fresh.controls.decay_ms, 900.0);
  EXPECT_EQ(fresh.controls.frequency, 40.0);  // all inputs 0 at construction

  Comb twin, live;
  for (int n = 0; n < 500; ++n) twin.frame(signal(n));
  live.node.copy_from_checkpoint(twin.node);
  for (int n = 0; n < 500; ++n) ASSERT_EQ(live.frame(signal(n)), twin.frame(signal(n))) << n;
}

TEST(CombNode, FramesAllocateNothingUnderPitchModulation) {
  Comb c;
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 4096; ++n) {
    c.in[1] = 220.0f + static_cast<float>(n % 64);
    c.frame(signal(n), (n / 1000) % 2 == 1 ? 1.0f : 0.0f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(CombNodeDeath, BrokenLayoutsAbort) {
  EXPECT_DEATH(
      {
        CombNode a = CombNode::build(comb_memory::layout(48000.0f, 40), 0, parameters());
        a.copy_from_checkpoint(CombNode::build(comb_memory::layout(48000.0f, 80), 0, parameters()));
      },
      "slice length");
  EXPECT_DEATH(CombNode::build(comb_memory::layout(48000.0f, 40), 3, parameters()),
               "construction variant");
  EXPECT_DEATH(
      {
        Comb c;
        std::vector<float> out(9);
        c.node.process_frame(c.in, c.p, out);
      },
      "port or parameter counts");
}

}  // namespace
}  // namespace synth

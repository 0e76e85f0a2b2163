/*
 * Runs the same slew scenarios through three SlewNode entry points that differ in the width of
 * their inputs, parameters and outputs, and expects the same behaviour from each. One helper takes
 * doubles, narrows them where the chosen entry needs it and widens the results, so the
 * expectations are written once. The SlewLaw passed in carries the value and the reset state from
 * frame to frame, so the frames of a test must run in order on one law.
 */
#include "synth/slew_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace synth {
namespace {

enum class Entry { Binary32, Wide, Binary64 };

// Runs one frame through the chosen entry point; inputs and parameters as doubles.
std::array<double, 5> frame(Entry entry, SlewLaw& law, std::array<double, 6> in,
                            std::array<double, 6> params) {
  std::array<double, 5> out{};
  if (entry == Entry::Binary32) {
    std::array<float, 6> i32, p32;
    for (int k = 0; k < 6; ++k)
      i32[k] = static_cast<float>(in[k]), p32[k] = static_cast<float>(params[k]);
    std::array<float, 5> o32{};
    SlewNode::process_frame(law, i32, p32, o32);
    for (int k = 0; k < 5; ++k) out[k] = o32[k];
  } else if (entry == Entry::Wide) {
    // Only the parameters are narrowed here; inputs and outputs stay binary64.
    std::array<float, 6> p32;
    for (int k = 0; k < 6; ++k) p32[k] = static_cast<float>(params[k]);
    SlewNode::process_frame_wide(law, in, p32, out);
  } else {
    SlewNode::process_frame_binary64(law, in, params, out);
  }
  return out;
}

// By position: rise rate, fall rate, reset value, an entry left at 0, gain, offset.
constexpr std::array<double, 6> kLinear = {24.0, 36.0, 0.0, 0.0, 1.0, 0.0};

class SlewNodeEntries : public ::testing::TestWithParam<Entry> {};

TEST_P(SlewNodeEntries, LinearRiseTakesTheRateTime) {
  SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  int frames = 0;
  std::array<double, 5> out{};
  for (; frames < 3000; ++frames) {
    out = frame(GetParam(), law, {1.0, 0, 0, 0, 0, 0}, {24.0, 36.0, 0.0, 0.0, 2.0, 0.5});
    if (out[1] == 1.0) break;
    ASSERT_EQ(out[2], 1.0);
    ASSERT_EQ(out[4], 1.0);
  }
  // 24.0 / 48000 is 0.0005 a frame, so a distance of 1.0 takes 2000 frames. The break skips the
  // last increment, hence the + 1.
  EXPECT_EQ(frames + 1, 2000);
  EXPECT_EQ(out[0], 2.5);  // gain 2, offset 0.5
  out = frame(GetParam(), law, {1.0, 0, 0, 0, 0, 0}, kLinear);
  EXPECT_EQ(out[4], 0.0);
  EXPECT_EQ(out[2], 0.0);
}

TEST_P(SlewNodeEntries, SwitchesResetBypassAndHold) {
  struct Case {
    std::array<double, 6> inputs;  // one frame after the value sits at 0.5
    double raw;
    double moving;
  } cases[] = {
      {{1.0, 0, 1, 1, 0, 0}, 1.0, 1.0},                                       // bypass beats hold
      {{1.0, 0, 0, 1, 0, 0}, 0.5, 0.0},                                       // hold
      {{5e6, 0, 1, 0, 0, 0}, 1e6, 1.0},                                       // clamped target
      {{std::numeric_limits<double>::quiet_NaN(), 0, 1, 0, 0, 0}, 0.0, 1.0},  // NaN -> 0
      {{1.0, 0, 0, 0, -100.0, 0}, 0.5, 0.0},  // negative rise rate freezes the rise
      {{0.0, 1, 0, 0, 0, 0}, -0.25, 1.0},     // reset edge loads the reset value
  };
  for (const Case& c : cases) {
    SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
    const std::array<double, 6> params = {24.0, 36.0, -0.25, 0.0, 1.0, 0.0};
    // Bypass jumps straight to 0.5, which gives the frame under test a known start.
    frame(GetParam(), law, {0.5, 0, 1, 0, 0, 0}, params);
    const auto out = frame(GetParam(), law, c.inputs, params);
    // The expected values are exact in binary32, so equality holds for the narrow entry too.
    EXPECT_EQ(out[1], c.raw) << c.inputs[0];
    EXPECT_EQ(out[4], c.moving) << c.inputs[0];
  }
}

TEST_P(SlewNodeEntries, ResetHeldHighResetsOnlyOnItsFirstFrame) {
  SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  const std::array<double, 6> params = {24.0, 36.0, 0.5, 0.0, 1.0, 0.0};
  // The new law has not yet seen reset high, so this frame is the edge and loads 0.5; the next one
  // slews to 0.5005.
  EXPECT_EQ(frame(GetParam(), law, {1.0, 1, 0, 0, 0, 0}, params)[1], 0.5);
  const double next = frame(GetParam(), law, {1.0, 1, 0, 0, 0, 0}, params)[1];
  const double expected = 0.5 + 24.0 / 48000.0;
  // The binary32 entry point publishes the value rounded to binary32.
  EXPECT_EQ(next, GetParam() == Entry::Binary32 ? double(float(expected)) : expected);
}

INSTANTIATE_TEST_SUITE_P(AllWidths, SlewNodeEntries,
                         ::testing::Values(Entry::Binary32, Entry::Wide, Entry::Binary64));

TEST(SlewNodeDeath, ShortListsAbort) {
  SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  // One input short of the six that frame() passes; the other two lists have their full length.
  std::array<float, 5> in{};
  std::array<float, 6> params{};
  std::array<float, 5> out{};
  EXPECT_DEATH(SlewNode::process_frame(law, in, params, out), "index out of range");
}

}  // namespace
}  // namespace synth

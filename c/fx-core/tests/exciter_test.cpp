/*
 * Feeds blocks of noise or constants through the exciter and checks its output bound, its gliding
 * drive and mix, its reset and its treatment of non-finite samples. A shared helper processes a
 * copy of the input, so filter and smoothing state carries over between calls in the exciter while
 * the test's input stays usable for comparison. Several tests run two exciters side by side and
 * demand identical samples, which shows that past use, block length or bad input leaves no trace.
 */
#include "fx/exciter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "testing/signals.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> excited(Exciter& e, std::vector<float> x, float drive, float mix,
                           float shelf = 0.6f) {
  e.process(x, drive, mix, shelf);
  return x;
}

TEST(Exciter, OutputStaysWithinUnityForInputsUpToFour) {
  for (float mix : {0.3f, 1.0f}) {
    Exciter e(48000.0f);
    e.prepare(1024);
    // Starting at the target values skips the glide, so the bound is tested at full drive and mix
    // from the first sample.
    e.reset(1.0f, mix);
    for (int block = 0; block < 8; ++block) {
      auto in = testing_support::noise(1024, block, 4.0);
      in[100] = 3e38f;  // an overflowing shelf silences itself, the dry path is clamped
      in[101] = -3e38f;
      for (float y : excited(e, in, 1.0f, mix)) ASSERT_LE(std::fabs(y), 1.0f);
    }
  }
}

TEST(Exciter, ZeroMixReturnsTheInputClamped) {
  Exciter e(48000.0f);
  const auto in = testing_support::noise(1000, 5, 2.0);
  const auto out = excited(e, in, 1.0f, 0.0f);
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], std::clamp(in[i], -1.0f, 1.0f));
}

TEST(Exciter, MixAndDriveGlideWithTheFifteenMillisecondConstant) {
  Exciter e(48000.0f);
  EXPECT_EQ(e.mix(), 0.0f);
  // 15 ms at 48000 Hz is 720 samples, hence the 720 in the exponent.
  EXPECT_FLOAT_EQ(e.smoothing_coefficient(), 1.0f - std::exp(-1.0f / 720.0f));
  excited(e, std::vector<float>(1, 0.1f), 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(e.mix(), e.smoothing_coefficient());  // one sample's step from 0
  excited(e, std::vector<float>(719, 0.1f), 1.0f, 1.0f);
  EXPECT_NEAR(e.mix(), 1.0f - std::exp(-1.0f), 1e-4f);  // 720 samples = 15 ms
  // The drive moves once per block, by as much as the block's samples would.
  EXPECT_NEAR(e.drive(), 1.0f - std::exp(-1.0f), 1e-4f);
  // Non-finite settings keep their targets.
  excited(e, std::vector<float>(48000, 0.1f), kNaN, kInf);
  EXPECT_NEAR(e.mix(), 1.0f, 1e-4f);  // single-precision steps stall just short of 1
  EXPECT_NEAR(e.drive(), 1.0f, 1e-6f);
}

TEST(Exciter, ResetStartsFromTheGivenValuesLikeANewExciter) {
  Exciter used(44100.0f), fresh(44100.0f);
  used.prepare(512);
  excited(used, testing_support::noise(512, 1, 3.0), 0.8f, 0.7f);
  used.reset(0.4f, 0.5f);
  fresh.reset(0.4f, 0.5f);
  EXPECT_EQ(used.drive(), 0.4f);
  EXPECT_EQ(used.mix(), 0.5f);
  const auto in = testing_support::noise(2000, 2);
  EXPECT_EQ(excited(used, in, 0.4f, 0.5f), excited(fresh, in, 0.4f, 0.5f));
  used.reset(kNaN, kNaN);  // keeps the values
  EXPECT_EQ(used.mix(), 0.5f);
}

TEST(Exciter, NonFiniteSamplesCountAsZero) {
  Exciter a(48000.0f), b(48000.0f);
  auto bad = testing_support::noise(256, 7), zero = bad;
  for (std::size_t i = 0; i < bad.size(); i += 5) {
    // The index steps by 5, so even and odd values alternate: 0 gets minus infinity, 5 gets NaN,
    // 10 minus infinity again.
    bad[i] = i % 2 ? kNaN : -kInf;
    zero[i] = 0.0f;
  }
  EXPECT_EQ(excited(a, bad, 1.0f, 1.0f), excited(b, zero, 1.0f, 1.0f));
}

TEST(Exciter, LongerBlocksThanPreparedAreProcessedTheSame) {
  Exciter small(48000.0f), large(48000.0f);
  small.prepare(256);
  large.prepare(4096);
  // 3000 samples exceed the 256 prepared for one exciter but fit the 4096 of the other.
  const auto in = testing_support::noise(3000, 4);
  EXPECT_EQ(excited(small, in, 0.5f, 0.6f), excited(large, in, 0.5f, 0.6f));
}

}  // namespace

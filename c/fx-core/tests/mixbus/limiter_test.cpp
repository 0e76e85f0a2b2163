/*
 * Tests the look-ahead limiter for its delay, its ceiling between samples, and its hold, link,
 * makeup and reset behaviour. Frames go in one at a time and come out kLimiterLatency frames
 * later, so comparisons shift the input by that amount. Gains are decided in blocks of 128 frames
 * and read at the block boundaries, which is why the hold and link tests sample them after each
 * block's last frame. The ceiling test uses an independent interpolator so that it does not rely
 * on the limiter's own peak estimate.
 */
#include "fx/mixbus/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "testing/signals.h"

namespace fx::mixbus {
namespace {

constexpr float kRate = 48000.0f;

struct Output {
  std::vector<float> left, right;
};

Output run(Limiter& limiter, const std::vector<float>& left, const std::vector<float>& right) {
  // The output is as long as the input, so the last kLimiterLatency input frames stay inside the
  // limiter. State carries over to the next run on the same object.
  Output out;
  for (std::size_t n = 0; n < left.size(); ++n) {
    const StereoFrame f = limiter.process({left[n], right[n]});
    out.left.push_back(f.left);
    out.right.push_back(f.right);
  }
  return out;
}

// The largest magnitude of the signal at the eight points per frame of a
// 129-tap Lanczos interpolator, built here in double from its definition.
double reconstructed_peak(const std::vector<float>& y) {
  // Row i holds the weights for the point i/8 of a frame before the centre sample. Row 0 is one
  // unit tap, so the samples themselves are measured too.
  std::vector<std::vector<double>> phases(8, std::vector<double>(129, 0.0));
  phases[0][64] = 1.0;
  auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); };
  for (int i = 1; i < 8; ++i) {
    double sum = 0;
    for (int j = 0; j < 129; ++j)
      sum += phases[i][j] = sinc(i / 8.0 + j - 64) * sinc((j - 64) / 64.0);
    // Dividing by the sum makes a constant signal read as itself; the finite window alone would
    // leave a small gain error.
    for (double& c : phases[i]) c /= sum;
  }
  double peak = 0;
  // Only windows wholly inside the signal are used. A signal under 129 samples gives 0.
  for (std::size_t m = 0; m + 129 <= y.size(); ++m)
    for (const auto& c : phases) {
      double v = 0;
      for (int j = 0; j < 129; ++j) v += c[j] * y[m + j];
      peak = std::max(peak, std::abs(v));
    }
  return peak;
}

TEST(MixLimiter, DelaysByExactly384Frames) {
  Limiter limiter(kRate, {});
  std::vector<float> x(1000, 0.0f);
  x[0] = 0.5f;
  const Output out = run(limiter, x, x);
  for (std::size_t n = 0; n < out.left.size(); ++n) {
    ASSERT_EQ(out.left[n], n == kLimiterLatency ? 0.5f : 0.0f) << n;
    ASSERT_EQ(out.right[n], out.left[n]) << n;
  }
}

TEST(MixLimiter, QuietSinePassesWithUnitGain) {
  Limiter limiter(kRate, {});
  const std::vector<float> x = testing_support::sine(1000, kRate, 6000, 0.3);
  const Output out = run(limiter, x, x);
  for (std::size_t n = kLimiterLatency; n < x.size(); ++n)
    ASSERT_EQ(out.left[n], x[n - kLimiterLatency]) << n;
  // Bit-for-bit equality above requires a gain of exactly one, not merely close to it.
  EXPECT_EQ(limiter.applied_gain(), 1.0f);
}

TEST(MixLimiter, FullScaleSineStaysUnderTheCeilingBetweenSamples) {
  LimiterSettings s;
  s.ceiling_db = -1.25f;  // the chain's figure for a Ceiling of -1 dB
  // Frequencies just off a quarter of the sample rate drift slowly through all sample phases, so
  // many peaks fall between samples. The 5 kHz case only exceeds the ceiling through its 3 dB of
  // gain: 0.7 becomes about 0.99.
  struct Case {
    double frequency, amplitude, gain_db;
  } cases[] = {{11997, 1.0, 0}, {12011, 1.0, 6}, {997, 1.0, 12}, {5000, 0.7, 3}};
  for (const Case& c : cases) {
    s.gain_db = float(c.gain_db);
    Limiter limiter(kRate, s);
    const std::vector<float> x = testing_support::sine(c.frequency, kRate, 12000, c.amplitude, 0.3);
    const Output out = run(limiter, x, x);
    // This comes to 0.866 × 0.98078525, about 0.849. The 1e-5 tolerance below allows for
    // single-precision rounding.
    const double ceiling = std::pow(10.0, -1.25 / 20) * 0.98078525;
    EXPECT_LE(reconstructed_peak(out.left), ceiling * (1 + 1e-5)) << c.frequency;
    EXPECT_LE(reconstructed_peak(out.right), ceiling * (1 + 1e-5)) << c.frequency;
    EXPECT_LT(limiter.applied_gain(), 0.95f) << "the sine must be limited";
    float loudest = 0;
    for (float v : out.left) loudest = std::max(loudest, std::abs(v));
    // The bound is about 0.68. It catches a limiter that meets the ceiling simply by turning
    // everything down too far.
    EXPECT_GT(loudest, 0.8f * float(ceiling)) << "limiting must not overshoot downwards";
  }
}

// Boundary gains (read after each block's last frame) of one loud block of
// sine followed by silence.
std::vector<StereoFrame> boundary_gains_after_burst(const LimiterSettings& s) {
  Limiter limiter(kRate, s);
  std::vector<StereoFrame> gains;
  const std::vector<float> burst = testing_support::sine(1000, kRate, 128, 1.0);
  for (unsigned n = 0; n < 128 * 30; ++n) {
    // The burst fills the third block exactly, frames 256 to 383. The right channel gets a quarter
    // of it, quiet enough to need no reduction of its own.
    const float x = n >= 256 && n < 384 ? burst[n - 256] : 0.0f;
    limiter.process({x, 0.25f * x});
    if (n % 128 == 127) gains.push_back(limiter.boundary_gains());
  }
  return gains;
}

// Hold counts boundaries from the last deeper reduction: ceil(hold / 2.667 ms)
// at 48 kHz. Without hold the gain still stands for one boundary, because the
// loudest frame's request reaches both boundaries of its block.
TEST(MixLimiter, HoldKeepsTheGainForWholeBlocks) {
  // A block lasts 2.667 ms: 3 ms is 1.125 blocks and rounds up to 2, 6 ms is 2.25 and gives 3, 12
  // ms is 4.5 and gives 5.
  struct Case {
    float hold_ms;
    unsigned held_blocks;
  } cases[] = {{0.0f, 1}, {2.6f, 1}, {3.0f, 2}, {6.0f, 3}, {12.0f, 5}};
  for (const Case& c : cases) {
    LimiterSettings s;
    s.hold_ms = c.hold_ms;
    const std::vector<StereoFrame> g = boundary_gains_after_burst(s);
    // The look-ahead may lower the gain over several boundaries, so the hold is counted from the
    // last one that drops.
    std::size_t last_drop = 0;
    for (std::size_t i = 1; i < g.size(); ++i)
      if (g[i].left < g[i - 1].left) last_drop = i;
    ASSERT_GT(last_drop, 0u) << c.hold_ms;
    ASSERT_LT(g[last_drop].left, 0.9f);
    unsigned held = 0;
    while (g[last_drop + held + 1].left == g[last_drop].left) ++held;
    EXPECT_EQ(held, c.held_blocks) << c.hold_ms;
    EXPECT_GT(g[last_drop + held + 1].left, g[last_drop].left) << "then it releases";
  }
}

TEST(MixLimiter, StereoLinkDecidesWhetherTheQuietChannelIsReduced) {
  for (float link : {0.0f, 1.0f}) {
    LimiterSettings s;
    s.link = s.release_link = link;
    const std::vector<StereoFrame> g = boundary_gains_after_burst(s);
    // Tracks that the left channel really was limited; otherwise a right gain of 1 would prove
    // nothing about the link.
    float lowest_left = 1;
    for (const StereoFrame& b : g) {
      lowest_left = std::min(lowest_left, b.left);
      if (link == 0.0f) {
        ASSERT_EQ(b.right, 1.0f);
      } else {
        ASSERT_EQ(b.right, b.left);
      }
    }
    EXPECT_LT(lowest_left, 0.9f) << link;
  }
}

TEST(MixLimiter, MakeupGlidesOverAboutSixMilliseconds) {
  LimiterSettings s;
  Limiter limiter(kRate, s);
  s.gain_db = 6.0f;
  limiter.set(s);
  const float target = std::pow(10.0f, 6.0f / 20.0f);
  for (int n = 0; n < 288; ++n) limiter.process({0.01f, 0.01f});  // 6 ms
  // The fraction of the way to the target after one time constant is 1 - 1/e, about 0.632, so
  // makeup is near 1.63 on its way to 1.995.
  EXPECT_NEAR((limiter.makeup() - 1.0f) / (target - 1.0f), 1.0 - std::exp(-1.0), 0.01);
  for (int n = 0; n < 48000; ++n) limiter.process({0.01f, 0.01f});
  // Exact equality means that the glide must land on the target, not just come near it.
  EXPECT_EQ(limiter.makeup(), target);
}

TEST(MixLimiter, CeilingActsAtTheNextPrediction) {
  LimiterSettings s;
  Limiter limiter(kRate, s);
  s.ceiling_db = -12.0f;
  limiter.set(s);
  // No frame has been processed since set, so the threshold must already be updated: 0.2512 ×
  // 0.98078525, about 0.246.
  EXPECT_FLOAT_EQ(limiter.threshold(), std::pow(10.0f, -12.0f / 20.0f) * 0.98078525f);
}

TEST(MixLimiter, NonFiniteInputIsSilence) {
  Limiter limiter(kRate, {});
  // 1200 frames are more than the delay, so the replaced samples themselves reach the output and
  // are checked.
  std::vector<float> left(1200, NAN), right(1200, INFINITY);
  for (std::size_t n = 0; n < left.size(); n += 3) right[n] = -INFINITY;
  const Output out = run(limiter, left, right);
  for (std::size_t n = 0; n < out.left.size(); ++n) {
    ASSERT_EQ(out.left[n], 0.0f);
    ASSERT_EQ(out.right[n], 0.0f);
  }
}

TEST(MixLimiter, SettingsAreSanitised) {
  // The values are matched to fields by declaration order, so reordering LimiterSettings changes
  // this test's meaning. Finite values go to the nearest limit (5 to 0, 2 to 1), while NaN becomes
  // a fixed value such as 0.65.
  LimiterSettings bad{NAN, 5.0f, INFINITY, -1.0f, 2.0f, NAN, -0.5f, NAN};
  const LimiterSettings s = bad.sanitized();
  const LimiterSettings expected{0.0f, 0.0f, 75.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.65f};
  EXPECT_EQ(s, expected);
}

TEST(MixLimiter, ResetForgetsTheDelayAndTheGains) {
  Limiter limiter(kRate, {});
  const std::vector<float> x = testing_support::sine(1000, kRate, 2000, 1.0);
  run(limiter, x, x);
  limiter.reset();
  EXPECT_EQ(limiter.frames(), 0u);
  EXPECT_EQ(limiter.boundary_gains().left, 1.0f);
  // 400 silent frames exceed the delay, so any old audio still held in it would come out here.
  const Output out = run(limiter, std::vector<float>(400, 0.0f), std::vector<float>(400, 0.0f));
  for (float v : out.left) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace fx::mixbus

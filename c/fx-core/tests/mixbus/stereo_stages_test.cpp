/*
 * Feeds sines, noise and bursts through the contour, dynamics and image stages and compares the
 * output with closed-form curves or exact sample values. Each test builds a patch from the
 * defaults plus a few settings, turns it into values, applies them to a new stage and then runs
 * frames one at a time. Stages keep filter and detector state between frames, so level checks look
 * only at a late part of the signal, after settling. The curve functions are first tested against
 * hand-derived decibels, and the compressor's curve then serves as the reference for the running
 * stage.
 */
#include "fx/mixbus/stereo_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixbus/measure.h"
#include "testing/signals.h"

namespace fx::mixbus {
namespace {

constexpr float kRate = 48000.0f;

// Settings that are not listed keep their default, so each test names only what it depends on.
Patch with(std::initializer_list<std::pair<unsigned, float>> settings) {
  Patch p = Patch::default_patch();
  for (const auto& [id, value] : settings) p.set_param(id, value);
  return p;
}

// The two cuts are the decibel forms of linear gains: at Amount 100 the band keeps 0.35 of the
// level (9.1 dB), at 150 it keeps 0.19 (14.4 dB).
TEST(MixContour, ALoudBassToneIsCutByTheBandsDepth) {
  struct Case {
    float amount, cut_db;
  } cases[] = {{150, 14.4f}, {100, 9.1f}};
  // An amplitude of 100 is 40 dB above 1.0, loud enough to drive the band to its full depth.
  const std::vector<float> x = testing_support::sine(85, kRate, 3 * 48000, 100);
  for (const Case& c : cases) {
    ContourStage stage(kRate);
    stage.apply(with({{kBassControl, 100}, {kAmount, c.amount}}).to_values());
    std::vector<float> left(x.size()), right(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
      const StereoFrame out = stage.process({x[n], x[n]});
      left[n] = out.left;
      right[n] = out.right;
    }
    // Only the third second is measured, when the reduction has settled; it holds 85 whole cycles
    // of the tone.
    const std::span<const float> in(x.data() + 96000, 48000);
    for (const auto* channel : {&left, &right}) {
      const std::span<const float> out(channel->data() + 96000, 48000);
      const double cut =
          test::db(test::sine_amplitude(in, 85, kRate) / test::sine_amplitude(out, 85, kRate));
      EXPECT_NEAR(cut, c.cut_db, 0.2) << "Amount " << c.amount;
    }
    // Reductions are linear fractions, here near 0.65 or 0.81, not decibels. The second band has
    // no control set and must stay at exactly 0.
    EXPECT_GT(stage.reductions()[0], 0.6f);
    EXPECT_EQ(stage.reductions()[1], 0.0f);
  }
}

// Amount only scales the band controls, so raising it with the controls at their defaults changes
// nothing. The comparison is exact: even rounding from splitting and re-adding the bands would
// fail it.
TEST(MixContour, NoControlPassesSamplesUntouched) {
  ContourStage stage(kRate);
  stage.apply(with({{kAmount, 150}}).to_values());
  const std::vector<float> l = testing_support::noise(4000, 2, 50),
                           r = testing_support::noise(4000, 3, 50);
  for (std::size_t n = 0; n < l.size(); ++n) {
    const StereoFrame out = stage.process({l[n], r[n]});
    ASSERT_EQ(out.left, l[n]);
    ASSERT_EQ(out.right, r[n]);
  }
}

TEST(MixContour, DepthAndResponseCurvesReadTheControls) {
  // A control at 100 with the default Amount removes 0.65 of the level: -20 log10(0.35) is about
  // 9.12 dB.
  const float depth_100 = float(-20.0 * std::log10(1.0 - 0.65));
  // Depth is linear in the control before the decibel step: 50 gives 0.325, or 3.41 dB. Amount 150
  // gives 0.81 rather than 0.65 times 1.5, which would be 0.975. Bypass and the contour switch
  // each bring the depths to 0.
  struct Case {
    Patch patch;
    std::array<float, 3> depth_db;
  } cases[] = {
      {with({{kBassControl, 100}}), {depth_100, 0, 0}},
      {with({{kHarshnessControl, 100}, {kAmount, 150}}),
       {0, 0, float(-20.0 * std::log10(1.0 - 0.81))}},
      {with({{kLowMidControl, 50}}), {0, float(-20.0 * std::log10(1.0 - 0.325)), 0}},
      {with({{kBassControl, 100}, {kBypass, 1}}), {0, 0, 0}},
      {with({{kBassControl, 100}, {kContourEnabled, 0}}), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto depth = contour_depth_db(c.patch);
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(depth[i], c.depth_db[i], 1e-3) << i;
  }
  // The array goes in as frequencies and comes back as decibels in the same places. The first
  // three are the band centres; the wider tolerance on the low two leaves room for the overlap of
  // neighbouring bands.
  float at_centres[] = {85, 330, 4400, 20000};
  contour_response_db({9, 3, 6}, kRate, at_centres);
  EXPECT_NEAR(at_centres[0], -9, 0.3);
  EXPECT_NEAR(at_centres[1], -3, 0.3);
  EXPECT_NEAR(at_centres[2], -6, 0.05);
  EXPECT_NEAR(at_centres[3], 0, 0.1);
  // At 8000 Hz the top band sits at 3600 Hz.
  float limited[] = {3600};
  // The limit is 0.45 of the sample rate; the band's usual 4400 Hz would lie above half of 8000
  // Hz.
  contour_response_db({0, 0, 6}, 8000, limited);
  EXPECT_NEAR(limited[0], -6, 1e-4);
  float clamped[] = {85};
  // Depths are held between 0 and 60 dB: 100 counts as 60, and the negative depths count as 0
  // instead of boosting.
  contour_response_db({100, -5, -5}, kRate, clamped);
  EXPECT_NEAR(clamped[0], -60, 1e-3);
}

// With the threshold at -18 dB and ratio 4, an input of -6 lies 12 dB over and keeps 3 of them,
// giving -15, a 9 dB reduction. At the threshold itself the knee already takes 0.375 dB. Amount 50
// mixes half of the reduced signal in as linear gain: 1 + (0.355 - 1) * 0.5 = 0.677, or -3.38 dB,
// where halving the decibels would give -4.5.
TEST(MixDynamics, TransferCurveHasASoftKneeAndAParallelMix) {
  struct Case {
    Patch patch;
    float in, out;
  } cases[] = {
      {with({{kCompressionMix, 100}}), -30, -30},
      {with({{kCompressionMix, 100}}), -18, -18 - 0.75f * 0.5f},
      {with({{kCompressionMix, 100}, {kRatio, 4}}), -6, -15},
      {with({{kCompressionMix, 100}, {kRatio, 4}, {kAmount, 50}}), -6,
       float(-6 + 20 * std::log10(1 + (std::pow(10.0, -9 * 0.05) - 1) * 0.5))},
      {with({{kCompressionMix, 0}, {kRatio, 4}}), -6, -6},
      {with({{kCompressionMix, 100}, {kDynamicsEnabled, 0}}), -6, -6},
      {with({{kCompressionMix, 100}, {kBypass, 1}}), -6, -6},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(compressor_transfer_db(c.patch, c.in), c.out, 1e-4) << c.in;
}

// A steady sine well above the sidechain's cut settles at the transfer curve's
// level (RMS detection: a sine's level is its amplitude less 3.01 dB).
TEST(MixDynamics, SteadyToneSettlesOnTheTransferCurve) {
  const Patch p = with({{kCompressionMix, 100}, {kRatio, 4}});
  for (double level_db : {-30.0, -18.0, -6.0}) {
    // The factor of root 2 makes the sine's RMS equal to level_db: -6 dB needs an amplitude of
    // about 0.709.
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, level_db / 20);
    const std::vector<float> x = testing_support::sine(1000, kRate, 96000, amplitude);
    DynamicsStage stage(kRate);
    stage.apply(p.to_values());
    std::vector<float> y(x.size());
    // The right channel is the left one inverted, so a detector that summed the channels would
    // hear silence and the gain would miss the curve.
    for (std::size_t n = 0; n < x.size(); ++n) y[n] = stage.process({x[n], -x[n]}).left;
    const std::span<const float> in(x.data() + 48000, 48000), out(y.data() + 48000, 48000);
    const double gain_db =
        test::db(test::sine_amplitude(out, 1000, kRate) / test::sine_amplitude(in, 1000, kRate));
    // The curve gives an output level, so the input level is taken off to get a gain: -15 - (-6) =
    // -9 dB for the loudest case.
    EXPECT_NEAR(gain_db, compressor_transfer_db(p, float(level_db)) - level_db, 0.15) << level_db;
  }
}

TEST(MixDynamics, TransientShaperActsOnOnsetsEvenWithoutCompression) {
  struct Case {
    float transients;
    int direction;  // sign of the onset's change
  } cases[] = {{0, 0}, {100, 1}, {-100, -1}};
  // 100 ms of silence comes before 100 ms of tone, so the tone's start is a clear onset at sample
  // 4800.
  std::vector<float> burst(9600, 0.0f);
  const std::vector<float> tone = testing_support::sine(1000, kRate, 4800, 0.5);
  std::copy(tone.begin(), tone.end(), burst.begin() + 4800);
  for (const Case& c : cases) {
    DynamicsStage stage(kRate);
    stage.apply(with({{kTransients, c.transients}}).to_values());
    double onset_in = 0, onset_out = 0;
    for (std::size_t n = 0; n < burst.size(); ++n) {
      const StereoFrame out = stage.process({burst[n], burst[n]});
      if (c.direction == 0) {
        ASSERT_EQ(out.left, burst[n]) << n;
      }
      // Energy is summed over the first 10 ms of the tone only, since the steady part after it
      // would dilute the change.
      if (n >= 4800 && n < 4800 + 480) {
        onset_in += burst[n] * burst[n];
        onset_out += out.left * out.left;
      }
    }
    const double onset_db = test::db(std::sqrt(onset_out / onset_in));
    if (c.direction > 0) {
      EXPECT_GT(onset_db, 1.0);
    } else if (c.direction < 0) {
      EXPECT_LT(onset_db, -1.0);
    }
    // The shaper's gain is kept apart from the compressor's, which stays at exactly 1 here.
    EXPECT_EQ(stage.mixed_gain(), 1.0f);
  }
}

TEST(MixImage, WidthBalanceAndNeutralSettings) {
  const std::vector<float> l = testing_support::noise(2000, 4), r = testing_support::noise(2000, 6);
  // Exact and silent results are compared bit for bit, while the results that go through mid and
  // side arithmetic get a small tolerance. Width 200 doubles the difference and keeps the sum:
  // left 0.3 and right 0.1 become 0.4 and 0.0.
  enum Check { Exact, Mono, LeftSilent, RightSilent, SideDoubled };
  struct Case {
    Patch patch;
    Check check;
  } cases[] = {
      {Patch::default_patch(), Exact},       {with({{kWidth, 0}}), Mono},
      {with({{kBalance, 100}}), LeftSilent}, {with({{kBalance, -100}}), RightSilent},
      {with({{kWidth, 200}}), SideDoubled},  {with({{kWidth, 0}, {kStereoEnabled, 0}}), Exact},
  };
  for (const Case& c : cases) {
    ImageStage stage(kRate);
    stage.apply(c.patch.to_values());
    for (std::size_t n = 0; n < l.size(); ++n) {
      const StereoFrame out = stage.process({l[n], r[n]});
      switch (c.check) {
        case Exact:
          ASSERT_EQ(out.left, l[n]);
          ASSERT_EQ(out.right, r[n]);
          break;
        case Mono:
          ASSERT_EQ(out.left, out.right);
          break;
        case LeftSilent:
          ASSERT_EQ(out.left, 0.0f);
          ASSERT_NEAR(out.right, r[n], 1e-6);
          break;
        case RightSilent:
          ASSERT_EQ(out.right, 0.0f);
          ASSERT_NEAR(out.left, l[n], 1e-6);
          break;
        case SideDoubled:
          ASSERT_NEAR(out.left - out.right, 2 * (l[n] - r[n]), 1e-5);
          ASSERT_NEAR(out.left + out.right, l[n] + r[n], 1e-5);
          break;
      }
    }
  }
}

// Mono bass takes the side signal's lows away: a 40 Hz difference between the
// channels nearly vanishes at 150 Hz, a 2 kHz one stays.
TEST(MixImage, MonoBassRemovesOnlyTheLowSide) {
  // The gain must lie between the two bounds. For 40 Hz the lower bound of -100 dB is only a loose
  // floor, and the test rests on at least 12 dB of loss.
  struct Case {
    double frequency;
    double min_db, max_db;
  } cases[] = {{40, -100, -12}, {2000, -0.1, 0.1}};
  for (const Case& c : cases) {
    const std::vector<float> s = testing_support::sine(c.frequency, kRate, 48000, 0.4);
    ImageStage stage(kRate);
    stage.apply(with({{kMonoBass, 150}}).to_values());
    std::vector<float> side(s.size());
    for (std::size_t n = 0; n < s.size(); ++n) {
      // Opposite channels have no mid part, so half the output difference is the processed side
      // signal itself.
      const StereoFrame out = stage.process({s[n], -s[n]});
      side[n] = (out.left - out.right) * 0.5f;
    }
    const std::span<const float> in(s.data() + 24000, 24000), out(side.data() + 24000, 24000);
    const double gain = test::db(test::sine_amplitude(out, c.frequency, kRate) /
                                 test::sine_amplitude(in, c.frequency, kRate));
    EXPECT_GT(gain, c.min_db) << c.frequency;
    EXPECT_LT(gain, c.max_db) << c.frequency;
  }
}

}  // namespace
}  // namespace fx::mixbus

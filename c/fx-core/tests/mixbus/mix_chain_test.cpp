/*
 * Tests the whole mix-bus chain: its delay, patch changes, monitoring modes, input cleaning,
 * meters and freedom from allocation. A frame passes tone, contour, dynamics, colour and image
 * before the limiter, and a bypassed frame takes an equally long delay, so outputs are compared
 * with data from kChainLatency frames earlier. Several tests rebuild the first five stages by hand
 * as a reference. Patch changes behave differently before and after the first audible frame, so
 * glide tests process one frame before calling set_patch. Smoother, listening and meter state
 * belongs to the chain, and most tests create a fresh one for each case.
 */
#include "fx/mixbus/mix_chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "mixbus/measure.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

namespace fx::mixbus {
namespace {

constexpr double kRate = 48000;

struct Stereo {
  std::vector<float> left, right;
  std::size_t size() const { return left.size(); }
};

// The channels come from two different noise calls, so they are not copies of each other and side
// and mid are both non-zero.
Stereo noise_pair(std::size_t frames, double amplitude = 0.5) {
  return {testing_support::noise(frames, 3, amplitude),
          testing_support::noise(frames, 4, amplitude)};
}

Stereo run(MixChain& chain, const Stereo& in, bool monitored = false) {
  Stereo out;
  for (std::size_t n = 0; n < in.size(); ++n) {
    // The listening mode and level match are tested on the monitored path; the plain path gives
    // the processed output that the reference comparisons use.
    const StereoFrame f = monitored ? chain.process_monitored({in.left[n], in.right[n]})
                                    : chain.process({in.left[n], in.right[n]}, true);
    out.left.push_back(f.left);
    out.right.push_back(f.right);
  }
  return out;
}

// Every section switched off and the limiter off: each stage passes its input.
Patch neutral_patch() {
  Patch p = Patch::default_patch();
  // This relies on the enabling switches lying within one run of ids. Any parameter id placed
  // between these two is set to 0 as well.
  for (unsigned id = kToneEnabled; id <= kLimiterEnabled; ++id) p.set_param(id, 0);
  return p;
}

// A patch in which every stage works hard.
Patch busy_patch() {
  // The factory patch supplies the remaining values; the settings below push the individual stages
  // so that a stage left out would be noticed.
  Patch p = factory_patches()[9];
  p.set_param(kThreshold, -36);
  p.set_param(kRatio, 6);
  p.set_param(kBassControl, 80);
  p.set_param(kLowMidControl, 80);
  p.set_param(kHarshnessControl, 80);
  p.set_param(kSaturationMix, 60);
  p.set_param(kGain, 9);
  p.set_param(kLimiterEnabled, 1);
  return p;
}

TEST(MixChain, SilenceStaysExactlyZeroAndNothingRuns) {
  auto chain = MixChain::create(kRate, busy_patch());
  for (int n = 0; n < 2000; ++n) {
    // NaN, negative zero and infinity take turns. All three must count as silence and must not
    // start the chain.
    const float x = n % 3 == 0 ? NAN : n % 3 == 1 ? -0.0f : INFINITY;
    const StereoFrame f = chain->process_monitored({x, 0.0f});
    ASSERT_EQ(f.left, 0.0f);
    ASSERT_EQ(f.right, 0.0f);
  }
  // The chain stays idle until a non-zero sample arrives, so not even the limiter has counted a
  // frame after 2000 calls.
  EXPECT_FALSE(chain->started());
  EXPECT_EQ(chain->limiter().frames(), 0u);
}

TEST(MixChain, EveryPathIsDelayedBy384FramesAtEveryRate) {
  // The delay is a fixed number of frames, not a fixed time: 384 frames last 48 ms at 8 kHz but 1
  // ms at 384 kHz.
  for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 384000.0}) {
    for (bool bypass : {false, true}) {
      Patch p = busy_patch();
      p.set_param(kBypass, bypass);
      auto chain = MixChain::create(rate, p);
      for (unsigned n = 0; n < 1000; ++n) {
        const StereoFrame f = chain->process({n == 0 ? 0.5f : 0.0f, 0.0f}, true);
        // Output before the delay has passed must be exactly zero. Later frames are left unchecked
        // because the filters go on ringing after the impulse.
        if (n < kChainLatency) {
          ASSERT_EQ(f.left, 0.0f) << rate << " " << n;
        } else if (n == kChainLatency) {
          EXPECT_NE(f.left, 0.0f) << rate;
        }
      }
    }
  }
}

TEST(MixChain, BypassFadesToTheDelayedInputBitForBit) {
  auto chain = MixChain::create(kRate, busy_patch());
  const Stereo in = noise_pair(6000);
  Patch bypassed = busy_patch();
  bypassed.set_param(kBypass, 1);
  Stereo out;
  for (std::size_t n = 0; n < in.size(); ++n) {
    // The patch changes before frame 1000 is processed, so that frame is the first one of the
    // fade.
    if (n == 1000) chain->set_patch(bypassed);
    const StereoFrame f = chain->process({in.left[n], in.right[n]}, true);
    out.left.push_back(f.left);
    out.right.push_back(f.right);
  }
  // Shows that the processed signal differs from the delayed input at the start of the fade;
  // without this the equality below could hold for a chain that did nothing.
  ASSERT_NE(out.left[1000], in.left[1000 - kChainLatency]);
  for (std::size_t n = 1000 + 288; n < in.size(); ++n) {  // 6 ms of fade later
    ASSERT_EQ(out.left[n], in.left[n - kChainLatency]) << n;
    ASSERT_EQ(out.right[n], in.right[n - kChainLatency]) << n;
  }
}

// The stages run by hand in chain order, for comparison with the chain.
struct HandStages {
  explicit HandStages(const Patch& p)
      : tone(float(kRate)),
        contour(float(kRate)),
        dynamics(float(kRate)),
        colour(float(kRate)),
        image(float(kRate)) {
    // One set of values is applied to all stages and stays fixed, so this model stands for a chain
    // that is not gliding.
    const ParamValues v = p.to_values();
    tone.apply(v);
    contour.apply(v);
    dynamics.apply(v);
    colour.apply(v);
    image.apply(v);
  }
  StereoFrame process(StereoFrame in) {
    // Tone and colour work on each channel separately, while contour, dynamics and image need the
    // whole frame. Every stage keeps state, so process must be called once per frame and in order.
    StereoFrame x{tone.process(0, in.left), tone.process(1, in.right)};
    x = dynamics.process(contour.process(x));
    return image.process({colour.process(0, x.left), colour.process(1, x.right)});
  }
  ToneStage tone;
  ContourStage contour;
  DynamicsStage dynamics;
  ColourStage colour;
  ImageStage image;
};

// Input is a gain in dB on amplitude (20 log10): through an otherwise neutral chain a
// 1 kHz sine comes out raised or lowered by exactly that many dB.
TEST(MixChain, InputGainIsDecibelsOfAmplitude) {
  // One cycle is 48 frames, so 7200 frames hold 150 cycles and the single-frequency measurement
  // does not leak. The 2400 frames skipped first cover the 384 of latency and the settling.
  constexpr std::size_t kFrames = 9600;  // 200 ms: the start, its latency and 150 whole cycles
  constexpr std::size_t kMeasured = 7200;
  // The low level leaves room for the largest gain: 0.01 raised by 24 dB is only about 0.16.
  const std::vector<float> sine = testing_support::sine(1000.0, kRate, kFrames, 0.01);
  const Stereo in{sine, sine};
  for (const float input_db : {-24.0f, -6.0f, 0.0f, 3.0f, 12.0f, 24.0f}) {
    Patch p = neutral_patch();
    p.set_param(kInput, input_db);
    auto chain = MixChain::create(kRate, p);
    const Stereo out = run(*chain, in);
    const std::span<const float> tail(out.left.data() + kFrames - kMeasured, kMeasured);
    const std::span<const float> source(sine.data() + kFrames - kMeasured, kMeasured);
    // Both windows start at the same index although the output is delayed. That is harmless
    // because the measurement is a magnitude and ignores phase.
    EXPECT_NEAR(test::db(test::sine_amplitude(tail, 1000.0, kRate) /
                         test::sine_amplitude(source, 1000.0, kRate)),
                input_db, 0.01)
        << input_db;
  }
}

TEST(MixChain, LimiterOffGivesTheDelayedImageOutputWhateverTheGain) {
  const Stereo in = noise_pair(4000, 0.8);
  // Gain is part of the limiter, so with the limiter off all three values must give the same
  // result as the stages alone.
  for (float gain : {0.0f, 12.0f, -24.0f}) {
    Patch p = busy_patch();
    p.set_param(kLimiterEnabled, 0);
    p.set_param(kGain, gain);
    auto chain = MixChain::create(kRate, p);
    HandStages hand(p);
    const Stereo out = run(*chain, in);
    // Adding the latency on the left avoids an unsigned wrap and stops when the output has no
    // matching frame left.
    for (std::size_t n = 0; n + kChainLatency < in.size(); ++n) {
      const StereoFrame expected = hand.process({in.left[n], in.right[n]});
      ASSERT_EQ(out.left[n + kChainLatency], expected.left) << gain << " " << n;
      ASSERT_EQ(out.right[n + kChainLatency], expected.right) << gain << " " << n;
    }
  }
}

TEST(MixChain, EqualPatchesStartNoGlideAndUncleanOnesAreIgnored) {
  auto chain = MixChain::create(kRate, busy_patch());
  auto twin = MixChain::create(kRate, busy_patch());
  // A frame of sound starts the chain. Before that a new patch takes effect at once, and the test
  // could not tell an ignored patch from one that jumped.
  chain->process({0.1f, 0.1f}, true);
  twin->process({0.1f, 0.1f}, true);
  chain->set_patch(busy_patch());
  EXPECT_EQ(chain->smoother().remaining, 0u);
  Patch bad = busy_patch();
  // Writing to values directly puts in content that set_patch has to reject: a NaN here, and a
  // width outside its range below.
  bad.values[kThreshold] = NAN;
  chain->set_patch(bad);
  bad = busy_patch();
  bad.values[kWidth] = 250;
  chain->set_patch(bad);
  EXPECT_EQ(chain->smoother().remaining, 0u);
  EXPECT_EQ(chain->target_patch(), busy_patch());
  // The twin never saw the extra set_patch calls, so equal output shows that they left no trace in
  // the audio state either.
  const Stereo in = noise_pair(3000);
  const Stereo a = run(*chain, in), b = run(*twin, in);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

TEST(MixChain, UncleanPatchAtConstructionGivesTheDefault) {
  Patch bad = busy_patch();
  // One bad value discards the whole patch: the target becomes the default, not the busy patch
  // with its gain repaired.
  bad.values[kGain] = INFINITY;
  EXPECT_EQ(MixChain::create(kRate, bad)->target_patch(), Patch::default_patch());
}

// The tick counts match one tick every 8 frames, rounded up. At 48 kHz, 90 ms is 4320 frames or
// 540 ticks; at 44.1 kHz it is 3969 frames, 496.1 ticks, so 497.
TEST(MixChain, GlideLandsExactlyOnTheTargetAfterNinetyMillisecondsOfTicks) {
  struct Case {
    double rate;
    unsigned ticks;
  } cases[] = {{48000, 540}, {44100, 497}, {8000, 90}, {96000, 1080}};
  for (const Case& c : cases) {
    auto chain = MixChain::create(c.rate, Patch::default_patch());
    chain->process({0.1f, 0.1f}, true);
    Patch p = Patch::default_patch();
    p.set_param(kThreshold, -30);
    chain->set_patch(p);
    EXPECT_EQ(chain->smoother().remaining, c.ticks);
    unsigned ticks = 0;
    while (chain->smoother().remaining > 0) {
      const unsigned before = chain->smoother().remaining;
      chain->process({0.1f, 0.1f}, true);
      // Several frames pass between ticks, so a tick is counted only when the remaining number
      // falls.
      if (chain->smoother().remaining < before) ++ticks;
      if (chain->smoother().remaining > 0) {
        // The value may not reach the target early; the last tick alone has to land on it, and
        // exactly, without leftover rounding error.
        ASSERT_NE(chain->smoother().current[kThreshold], -30.0f);
      }
    }
    EXPECT_EQ(ticks, c.ticks) << c.rate;
    EXPECT_EQ(chain->smoother().current[kThreshold], -30.0f) << c.rate;
    EXPECT_EQ(chain->smoother().current, p.to_values());
  }
}

TEST(MixChain, AGlidePendingAtStartJumpsToTheTarget) {
  // The patch is set before any sound, so there is nothing audible to smooth and the first frame
  // already uses the target.
  auto chain = MixChain::create(kRate, Patch::default_patch());
  chain->set_patch(busy_patch());
  chain->process({0.1f, 0.1f}, true);
  EXPECT_EQ(chain->smoother().remaining, 0u);
  EXPECT_EQ(chain->smoother().current, busy_patch().to_values());
}

// Identical channels must be processed identically for their side signal to cancel to exact zero,
// even in the busy patch. In a neutral chain the output equals the delayed input, so the
// difference cancels with level match on or off.
TEST(MixChain, SideOfAMonoSignalAndDifferenceOfANeutralChainAreSilent) {
  const std::vector<float> mono = testing_support::noise(5000, 9, 0.7);
  struct Case {
    Patch patch;
    ListenMode mode;
    bool match;
  } cases[] = {{Patch::default_patch(), ListenMode::Side, false},
               {busy_patch(), ListenMode::Side, true},
               {neutral_patch(), ListenMode::Difference, false},
               {neutral_patch(), ListenMode::Difference, true}};
  for (const Case& c : cases) {
    auto chain = MixChain::create(kRate, c.patch);
    chain->set_listen(c.match, c.mode);
    const Stereo out = run(*chain, {mono, mono}, true);
    for (std::size_t n = 0; n < out.size(); ++n) {
      ASSERT_EQ(out.left[n], 0.0f) << int(c.mode) << " " << n;
      ASSERT_EQ(out.right[n], 0.0f) << int(c.mode) << " " << n;
    }
  }
}

TEST(MixChain, MonoListeningPlaysTheMidOnBothSides) {
  auto chain = MixChain::create(kRate, neutral_patch());
  const Stereo in = noise_pair(2000);
  chain->set_listen(false, ListenMode::Mono);
  const Stereo out = run(*chain, in, true);
  for (std::size_t n = kChainLatency; n < in.size(); ++n) {
    // A tolerance is used because the chain may round the mid differently from this expression.
    const float mid = (in.left[n - kChainLatency] + in.right[n - kChainLatency]) / 2;
    ASSERT_NEAR(out.left[n], mid, 1e-6f);
    ASSERT_NEAR(out.right[n], mid, 1e-6f);
  }
}

TEST(MixChain, InputIsClampedAndNonFiniteSamplesBecomeZero) {
  Patch p = Patch::default_patch();
  // Bypass makes the output the delayed input, so the cleaning of the input can be seen without
  // any processing on top.
  p.set_param(kBypass, 1);
  auto chain = MixChain::create(kRate, p);
  const std::vector<float> left{200.0f, -300.0f, NAN, 5.0f, -INFINITY};
  const std::vector<float> expected{128.0f, -128.0f, 0.0f, 5.0f, 0.0f};
  // The right channel is the left one reversed, so each frame mixes good and bad samples and shows
  // that one channel's bad value does not affect the other.
  Stereo in{left, std::vector<float>(left.rbegin(), left.rend())};
  // The zeros push the five test frames through the delay.
  in.left.resize(kChainLatency + 5, 0.0f);
  in.right.resize(kChainLatency + 5, 0.0f);
  const Stereo out = run(*chain, in);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(out.left[kChainLatency + i], expected[i]) << i;
    EXPECT_EQ(out.right[kChainLatency + i], expected[expected.size() - 1 - i]) << i;
  }
}

TEST(MixChainMeters, AFreshReadingShowsNothing) {
  auto chain = MixChain::create(kRate, busy_patch());
  auto check = [](const MeterReading& r) {
    for (unsigned i = 0; i < kMeterValueCount; ++i) {
      // Depends on the order of the meter values: everything up to kIntegrated, and the detector
      // level, is a level with a floor of -120 dB. The others rest at 0.
      const bool floor = i <= kIntegrated || i == kDetectorLevel;
      EXPECT_EQ(r.values[i], floor ? -120.0f : 0.0f) << i;
    }
  };
  check(chain->meter_reading());
  run(*chain, noise_pair(10000));
  chain->reset();
  check(chain->meter_reading());
}

TEST(MixChainMeters, CorrelationFollowsTheChannelRelation) {
  const std::vector<float> x = testing_support::noise(20000, 5, 0.3);
  std::vector<float> minus(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) minus[n] = -x[n];
  struct Case {
    const std::vector<float>* right;
    float correlation;
  } cases[] = {{&x, 1.0f}, {&minus, -1.0f}};
  for (const Case& c : cases) {
    auto chain = MixChain::create(kRate, neutral_patch());
    run(*chain, {x, *c.right});
    EXPECT_NEAR(chain->meter_reading()[kCorrelation], c.correlation, 1e-5);
  }
}

TEST(MixChainMeters, FullBypassShowsNoGainReduction) {
  Patch p = busy_patch();
  p.set_param(kBypass, 1);
  auto chain = MixChain::create(kRate, p);
  run(*chain, noise_pair(10000, 0.9));
  const MeterReading r = chain->meter_reading();
  // These readings are in dB, where no reduction is 0; gain_reduction below returns linear gains,
  // where it is 1.
  for (MeterValue v : {kCompressorReduction, kLimiterReduction, kBassReduction, kLowMidReduction,
                       kHarshnessReduction})
    EXPECT_EQ(r[v], 0.0f) << v;
  EXPECT_GT(r[kDetectorLevel], -60.0f) << "the stages still run";
  EXPECT_EQ(chain->gain_reduction().compressor, 1.0f);
  EXPECT_EQ(chain->gain_reduction().limiter, 1.0f);
}

TEST(MixChainMeters, GainReductionMovesWithTheAudio384FramesLater) {
  const Patch p = busy_patch();
  auto chain = MixChain::create(kRate, p);
  HandStages hand(p);
  std::vector<float> x = testing_support::sine(200, kRate, 8000, 0.02);
  // The level jumps from 0.02 to 0.8, so the reduction changes quickly and a timing error of a few
  // frames would exceed the tolerance.
  for (std::size_t n = 3000; n < x.size(); ++n) x[n] *= 40.0f;  // a loud onset
  std::vector<float> compressor, contour;
  for (std::size_t n = 0; n < x.size(); ++n) {
    hand.process({x[n], x[n]});
    // The gains are recorded at the frame where the stage computes them, then looked up 384 frames
    // back to match what the chain's meter shows.
    compressor.push_back(hand.dynamics.mixed_gain());
    contour.push_back(hand.contour.reductions()[0]);
    chain->process({x[n], x[n]}, true);
    if (n < kChainLatency) continue;
    const MeterReading r = chain->meter_reading();
    const float gain = compressor[n - kChainLatency];
    // Reduction is shown as positive dB: a gain of 0.5 reads 6.02.
    ASSERT_NEAR(r[kCompressorReduction], -20 * std::log10(gain), 1e-4) << n;
    // The contour value is the fraction taken away, not the gain, so it is subtracted from 1
    // first.
    ASSERT_NEAR(r[kBassReduction], -20 * std::log10(1 - contour[n - kChainLatency]), 1e-4) << n;
  }
  EXPECT_GT(chain->meter_reading()[kCompressorReduction], 3.0f);
  EXPECT_GT(chain->meter_reading()[kLimiterReduction], 0.5f);
}

TEST(MixChainMeters, FinishingCatchesAnInterSamplePeakAtTheEnd) {
  Patch p = neutral_patch();
  auto chain = MixChain::create(kRate, p);
  std::vector<float> x = testing_support::sine(1000, kRate, 3000, 0.1);
  // Two pairs of equal samples: the loudest point lies between the last two.
  for (float v : {-0.7f, -0.7f, 0.7f, 0.7f}) x.push_back(v);
  // The padding equals the latency, so the last output frames are the burst itself and the
  // interpolator has not yet seen samples after it.
  x.resize(x.size() + kChainLatency, 0.0f);  // the output ends on the burst
  run(*chain, {x, x});
  // The samples alone peak at 0.7, or -3.1 dB. Finishing the meters lets the interpolator reach
  // the higher point between the last two.
  const float before = chain->meter_reading()[kTruePeak];
  const float after = chain->finish_meters()[kTruePeak];
  EXPECT_LT(before, -3.0f);
  EXPECT_GT(after, -1.5f);
}

TEST(MixChainMeters, ResetMetersKeepsTheLevelMatch) {
  Patch p = Patch::default_patch();
  p.set_param(kInput, -6);
  auto chain = MixChain::create(kRate, p);
  run(*chain, noise_pair(48000, 0.3));
  const MeterReading before = chain->meter_reading();
  // The input is lowered by 6 dB, so the match must raise the output by about 6 dB to equal the
  // original loudness.
  EXPECT_NEAR(before[kLevelMatch], 6.0f, 0.5f);
  EXPECT_GT(before[kMomentary], -40.0f);
  chain->reset_meters();
  const MeterReading after = chain->meter_reading();
  // The match is kept exactly, while the level readings return to their floor and correlation to
  // 0.
  EXPECT_EQ(after[kLevelMatch], before[kLevelMatch]);
  for (MeterValue v : {kInputPeakLeft, kOutputPeakRight, kTruePeak, kMomentary, kIntegrated})
    EXPECT_EQ(after[v], -120.0f) << v;
  EXPECT_EQ(after[kCorrelation], 0.0f);
}

TEST(MixChain, AudioThreadCallsAllocateNothing) {
  auto chain = MixChain::create(kRate, busy_patch());
  const Stereo in = noise_pair(10000);
  // The other patch also turns the limiter off and bypass on, so the switch exercises the fades
  // along with the parameter glide.
  Patch other = factory_patches()[30];
  other.set_param(kLimiterEnabled, 0);
  other.set_param(kBypass, 1);
  // Counting starts after the chain, the noise and the patches exist, because building them does
  // allocate.
  testing_support::AllocationCounter counter;
  for (std::size_t n = 0; n < in.size(); ++n) {
    if (n == 500) chain->set_patch(other);
    if (n == 3000) chain->set_patch(busy_patch());
    if (n == 4000) chain->set_listen(true, ListenMode::Difference);
    if (n == 6000) chain->reset();
    if (n == 7000) chain->reset_meters();
    if (n == 8000) chain->set_listen(false, ListenMode::Side);
    // The chain is called directly here; the run helper grows its output vectors and would add
    // allocations of its own.
    chain->process_monitored({in.left[n], in.right[n]});
    if (n % 512 == 0) {
      (void)chain->meter_reading();
      (void)chain->gain_reduction();
    }
  }
  (void)chain->finish_meters();
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace fx::mixbus

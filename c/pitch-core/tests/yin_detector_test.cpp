// The YIN estimator and detector on generated tones, silence and noise.

#include "pitch/contour/yin_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "pitch/contour/yin_estimator.h"
#include "pitch_test/fixtures.h"
#include "testing/signals.h"

namespace pitch {
namespace {

using pitch_test::mono;

// Signed distance from b to a, with 1200 cents to the octave, so callers take the absolute value.
// At 220 Hz, 5 cents is about 0.64 Hz.
double cents(double a, double b) {
  return 1200.0 * std::log2(a / b);
}

// Only the pitch bounds and the confidence vary between tests. The level floor stays at -60 dBFS,
// a figure the voicing check further down repeats and must stay in step with.
ContourThresholds vocal(float min_hz = 60.0f, float max_hz = 2000.0f, float confidence = 0.5f) {
  return {min_hz, max_hz, confidence, -60.0f, false};
}

// Three periods at 16 kHz are 48000 / min_hz samples, rounded up to a power of two and never below
// 512. So 60 Hz needs 800 and gets 1024, 93.75 Hz needs exactly 512 and gets it, and 93.7 Hz needs
// slightly more and jumps to 1024.
TEST(YinWindow, ThreePeriodsOfTheLowestPitchAsAPowerOfTwo) {
  struct Case {
    float min_hz;
    std::size_t window;
  } cases[] = {{16.0f, 4096}, {46.875f, 1024}, {60.0f, 1024},  {93.75f, 512},  {93.7f, 1024},
               {100.0f, 512}, {400.0f, 512},   {8000.0f, 512}, {40000.0f, 512}};  // u = 2
  for (const Case& c : cases) EXPECT_EQ(yin_window_size(c.min_hz), c.window) << c.min_hz;
  EXPECT_EQ(yin_window_size(100000.0f), 512u);  // u < 2
}

TEST(YinEstimate, FindsThePeriodOrNothing) {
  struct Case {
    const char* name;
    std::vector<float> window;
    float min_hz, max_hz;
    std::optional<double> hz;
  } cases[] = {
      {"220 Hz", testing_support::sine(220.0, 16000, 1024, 0.5), 60, 2000, 220.0},
      {"97.3 Hz", testing_support::sine(97.3, 16000, 1024, 0.5), 60, 2000, 97.3},
      {"1500 Hz", testing_support::sine(1500.0, 16000, 1024, 0.5), 60, 2000, 1500.0},
      {"silence", std::vector<float>(1024, 0.0f), 60, 2000, std::nullopt},
      {"below the power threshold", testing_support::sine(220.0, 16000, 1024, 0.004), 60, 2000,
       std::nullopt},
      {"noise", testing_support::noise(1024, 7, 0.5), 60, 2000, std::nullopt},
      {"50 Hz with min_hz 60", testing_support::sine(50.0, 16000, 1024, 0.5), 60, 2000,
       std::nullopt},
      {"2500 Hz with max_hz 2000", testing_support::sine(2500.0, 16000, 1024, 0.5), 60, 2000,
       std::nullopt},
  };
  // One estimator serves all the cases in turn, so a result that depended on the window before it
  // would show up here.
  YinEstimator estimator(1024, 512);
  for (const Case& c : cases) {
    // The squares of the quiet sine add up to about 1024 * 0.004 * 0.004 / 2 = 0.0082, under the
    // 0.01f passed here.
    auto estimate = yin_estimate(estimator, c.window, 1024, 16000, c.min_hz, c.max_hz, 0.01f, 0.9f);
    // This must stop the test on a mismatch, because the estimate is dereferenced below whenever a
    // pitch is expected.
    ASSERT_EQ(estimate.has_value(), c.hz.has_value()) << c.name;
    if (c.hz) {
      EXPECT_LT(std::fabs(cents(estimate->frequency_hz, *c.hz)), 2.0) << c.name;
      EXPECT_GT(estimate->clarity, 0.95f) << c.name;
    }
  }
  // The 50 Hz tone is found when the bounds allow it.
  const auto low = testing_support::sine(50.0, 16000, 1024, 0.5);
  // The 1024 samples hold 3.2 periods of 50 Hz, so the window is long enough and it was the lower
  // bound that ruled the tone out above.
  auto found = yin_estimate(estimator, low, 1024, 16000, 40.0f, 2000.0f, 0.01f, 0.9f);
  ASSERT_TRUE(found);
  EXPECT_LT(std::fabs(cents(found->frequency_hz, 50.0)), 2.0);
}

// No sample rate is passed, so the frequency is taken at a fixed rate. At 16 kHz a 220 Hz tone
// repeats after 72.7 samples, whereas 300 Hz means a lag of 53.3, about 0.73 of a cycle, where the
// sine no longer matches itself.
TEST(YinSelfSimilarity, IsNearOneAtTheTruePeriodOnly) {
  const auto x = testing_support::sine(220.0, 16000, 1024, 0.5);
  EXPECT_GT(yin_self_similarity(x, 220.0f), 0.999f);
  EXPECT_LT(yin_self_similarity(x, 300.0f), 0.5f);
  const auto noise = testing_support::noise(1024, 3, 0.5);
  EXPECT_LT(yin_self_similarity(noise, 220.0f), 0.6f);
}

TEST(YinDetector, SineGivesConfidentFramesWithinFiveCents) {
  struct Case {
    const char* name;
    pcm::AudioBuffer source;
  } cases[] = {
      {"mono 16 kHz", mono(testing_support::sine(220.0, 16000, 16000, 0.5))},
      {"stereo 44.1 kHz", pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                                           testing_support::interleave(
                                               {testing_support::sine(220.0, 44100, 44100, 0.5),
                                                testing_support::sine(220.0, 44100, 44100, 0.5)}),
                                           44100)},
  };
  const YinDetector detector;
  EXPECT_EQ(detector.detector(), PitchDetector::Yin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto track = detector.detect(c.source, vocal(), pcm::CancelToken(), {});
    ASSERT_TRUE(track) << track.error();
    EXPECT_EQ(track->detector, PitchDetector::Yin);
    EXPECT_TRUE(track->validate());
    // The quotient is 62.5 and the partial frame is dropped. The stereo source is also one second
    // long, so it must give the same count despite its 44100 samples.
    ASSERT_EQ(track->frames.size(), 62u);  // 16000 / 256
    // Interior frames: the 1024-sample window lies inside the signal.
    for (std::size_t k = 2; k + 2 < track->frames.size(); ++k) {
      const PitchFrame& f = track->frames[k];
      ASSERT_TRUE(f.pitch) << k;
      EXPECT_LT(std::fabs(cents(f.pitch->hz(), 220.0)), 5.0) << k;
      EXPECT_GT(f.raw_confidence, 0.99f) << k;
    }
  }
}

TEST(YinDetector, SilenceNoiseAndOutOfRangeFramesHaveNoEstimate) {
  struct Case {
    const char* name;
    std::vector<float> signal;
    ContourThresholds thresholds;
  } cases[] = {
      {"silence", std::vector<float>(4096, 0.0f), vocal()},
      {"noise", testing_support::noise(4096, 11, 0.5), vocal(60.0f, 2000.0f, 0.5f)},
      {"50 Hz with min_hz 60", testing_support::sine(50.0, 16000, 4096, 0.5), vocal(60.0f)},
  };
  const YinDetector detector;
  for (const Case& c : cases) {
    auto track = detector.detect(mono(c.signal), c.thresholds, pcm::CancelToken(), {});
    ASSERT_TRUE(track) << c.name;
    // Interior frames only: noise at the zero-padded ends is not the point here.
    for (std::size_t k = 2; k + 2 < track->frames.size(); ++k) {
      const PitchFrame& f = track->frames[k];
      // A frame without an estimate must also carry exactly zero for both confidences. The 4096
      // samples make 16 frames, of which 2 to 13 are checked.
      EXPECT_FALSE(f.raw_pitch_hz) << c.name << " " << k;
      EXPECT_EQ(f.raw_confidence, 0.0f) << c.name;
      EXPECT_EQ(f.confidence, 0.0f) << c.name;
      EXPECT_FALSE(f.pitch) << c.name;
    }
  }
}

TEST(YinDetector, ClarityThresholdIsTheConfidenceThresholdClampedToSixtyToNinetyFivePercent) {
  // A wide, fast vibrato (200 Hz, half an octave either way, 7 times a second): the
  // pitch moves within a window, so its periodicity and its frames' estimates
  // depend on the clarity threshold.
  std::vector<float> signal(16000);
  double phase = 0.0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    // The frequency swings between about 141 and 283 Hz. The phase is summed step by step, since
    // multiplying a changing frequency by the time would not give the intended pitch.
    const double hz = 200.0 * std::exp2(0.5 * std::sin(2.0 * std::numbers::pi * 7.0 * i / 16000.0));
    phase += 2.0 * std::numbers::pi * hz / 16000.0;
    signal[i] = static_cast<float>(0.4 * std::sin(phase));
  }
  const YinDetector detector;
  const auto run = [&](float threshold) {
    auto track =
        detector.detect(mono(signal), vocal(60.0f, 2000.0f, threshold), pcm::CancelToken(), {});
    EXPECT_TRUE(track);
    return *track;
  };
  // Collects only the raw estimates, gaps included. The voiced pitch would be the wrong thing to
  // compare, as it also depends on the unclamped threshold.
  const auto raw = [](const PitchTrack& t) {
    std::vector<std::optional<double>> pitches;
    for (const auto& f : t.frames) pitches.push_back(f.raw_pitch_hz);
    return pitches;
  };
  // Thresholds 0.3 and 0.0 are raised to 0.6, while 0.99 and 1.0 are lowered to 0.95, so each pair
  // must give identical estimates.
  const std::pair<float, float> same_estimates[] = {
      {0.3f, 0.6f}, {0.0f, 0.6f}, {0.99f, 0.95f}, {1.0f, 0.95f}};
  for (const auto& [a, b] : same_estimates) EXPECT_EQ(raw(run(a)), raw(run(b))) << a << " " << b;
  EXPECT_NE(raw(run(0.6f)), raw(run(0.95f)));  // the fixture does depend on it

  // The voicing test uses the caller's threshold, not the clamped one.
  const PitchTrack loose = run(0.3f);
  std::size_t below_clamp = 0;
  for (const PitchFrame& f : loose.frames) {
    // Skips the frames that are unvoiced for another reason, be it no estimate, too low a pitch or
    // too low a level, which leaves confidence as the deciding test.
    if (!f.raw_pitch_hz || f.raw_pitch_hz < 60.0 || f.level_dbfs < -60.0f) continue;
    EXPECT_EQ(f.pitch.has_value(), f.confidence >= 0.3f);
    if (f.pitch && f.confidence < 0.6f) ++below_clamp;
  }
  // Without at least one voiced frame between 0.3 and 0.6, the loop above would pass with the
  // clamped threshold too.
  EXPECT_GT(below_clamp, 0u);
}

TEST(YinDetector, ReportsProgressEverySixtyFourFramesAndAtTheEnd) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  const YinDetector detector;
  auto track = detector.detect(
      mono(testing_support::sine(220.0, 16000, 130 * 256, 0.5)), vocal(), pcm::CancelToken(),
      [&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); });
  ASSERT_TRUE(track);
  // The signal is 130 hops long. Reports come at 0, 64 and 128, and a last one at 130 because the
  // total is not a multiple of 64.
  EXPECT_EQ(reports, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                         {0, 130}, {64, 130}, {128, 130}, {130, 130}}));
}

// The same NaN buffer is passed each time while the other faults are taken away one by one: first
// the bad threshold, then the cancelled token. Each error therefore hides the ones after it.
TEST(YinDetector, ChecksThresholdsFirstThenCancellationThenAudio) {
  const YinDetector detector;
  const pcm::AudioBuffer broken = mono({std::nanf("")});
  pcm::CancelToken cancelled;
  cancelled.cancel();
  ContourThresholds bad = vocal();
  bad.min_hz = 15.9f;
  EXPECT_EQ(detector.detect(broken, bad, cancelled, {}).error().kind,
            PitchAnalysisError::Kind::InvalidInput);
  EXPECT_EQ(detector.detect(broken, vocal(), cancelled, {}).error(),
            PitchAnalysisError::cancelled());
  EXPECT_EQ(
      detector.detect(broken, vocal(), pcm::CancelToken(), {}).error(),
      PitchAnalysisError::invalid_input("expected finite mono or stereo PCM with complete frames"));
}

TEST(YinDetector, CancellingDuringTheRunStopsAtTheNextFrame) {
  const YinDetector detector;
  pcm::CancelToken token;
  std::uint64_t last_done = 0;
  auto track = detector.detect(mono(testing_support::sine(220.0, 16000, 300 * 256, 0.5)), vocal(),
                               token, [&](std::uint64_t done, std::uint64_t) {
                                 last_done = done;
                                 // Cancels from inside the progress callback, on the detector's
                                 // own call path. The next report would come at 128, so a
                                 // last_done of 64 shows that the run ended before it.
                                 if (done == 64) token.cancel();
                               });
  ASSERT_FALSE(track);
  EXPECT_EQ(track.error(), PitchAnalysisError::cancelled());
  EXPECT_EQ(last_done, 64u);
}

}  // namespace
}  // namespace pitch

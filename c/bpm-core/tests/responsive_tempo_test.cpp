// Tempo of click tracks, the bounded analysis signal and the refusals.

#include "bpm/responsive_tempo.h"

#include <gtest/gtest.h>

#include <vector>

#include "bpm/tempogram.h"
#include "testing/signals.h"

namespace bpm::responsive {
namespace {

// The click interval is truncated to whole samples. The rates and tempos used here divide evenly,
// for example 48000 * 60 / 100 = 28800, so the track has exactly the tempo asked for.
pcm::AudioBuffer click_track(double seconds, std::uint32_t rate, double bpm) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  const auto interval = static_cast<std::size_t>(rate * 60.0 / bpm);
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), testing_support::clicks(frames, interval),
                          rate);
}

TEST(ResponsiveTempo, FindsTempoOfClicksAndLaysUniformGrid) {
  // The rates cover both paths of the reduction: 44100 and 48000 Hz are halved, while 22050 Hz is
  // analysed as it is.
  struct Case {
    std::uint32_t rate;
    double bpm;
  } cases[] = {{44100, 120.0}, {48000, 100.0}, {22050, 150.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpm);
    auto result = analyze_tempo(click_track(30.0, c.rate, c.bpm), {70.0f, 180.0f});
    ASSERT_TRUE(result) << result.error();
    EXPECT_NEAR(result->bpm, c.bpm, 1.0);
    EXPECT_EQ(result->algorithm, "responsive-tempogram-v1");
    EXPECT_EQ(result->grid, "responsive_uniform_grid");
    ASSERT_FALSE(result->beats.empty());
    EXPECT_FLOAT_EQ(result->beat_period, 60.0f / result->bpm);
    EXPECT_EQ(result->beats[0].time, 0.0f);
    EXPECT_NEAR(result->beats[1].time, 60.0f / result->bpm, 1e-6);
    EXPECT_GE(result->confidence, 0.0f);
    EXPECT_LE(result->confidence, 1.0f);
    // A period of 0.5 s is exact in floating point, so the running beat time lands on 30.0
    // precisely and the inclusive end counts it. Other periods may round, so the beat count is
    // checked for this tempo only.
    if (c.bpm == 120.0) {
      EXPECT_EQ(result->bpm, 120.0f);
      EXPECT_EQ(result->beats.size(), 61u);  // 0 .. 30 s every 0.5 s
    }
  }
}

TEST(ResponsiveTempo, LongSongIsAnalysedThroughExcerptsButGridCoversIt) {
  auto result = analyze_tempo(click_track(70.0, 22050, 120.0), {70.0f, 180.0f});
  ASSERT_TRUE(result) << result.error();
  EXPECT_NEAR(result->bpm, 120.0f, 1.0f);
  // The excerpts add up to just 60 s. A last beat within one period of 70 s shows that the grid
  // length comes from the whole song.
  EXPECT_NEAR(result->beats.back().time, 70.0f, 60.0f / result->bpm);
}

TEST(ResponsiveTempo, SlowTempoOutsideRangeIsCorrectedMetrically) {
  // Clicks at 60 BPM: the tempogram's peaks at 60 and 120; 120 lies in the range.
  auto result = analyze_tempo(click_track(30.0, 22050, 60.0), {70.0f, 180.0f});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->mode, "metrical_correction");
  EXPECT_NEAR(result->bpm, 120.0f, 1.0f);
  // The correction is appended after the tempogram's own candidates, so it has to be the last
  // entry.
  EXPECT_EQ(result->candidates.back().method, "selected_correction");
}

TEST(ResponsiveTempo, RefusesUnusableAudio) {
  // The rows follow the order of the checks in the analysis, and each input passes the checks
  // before its own. One sample for two channels is not a whole frame, 2046 frames at 48 kHz reduce
  // to 1023 samples, one too few, and the silent second is long enough to reach the flatness
  // check.
  struct Case {
    pcm::AudioBuffer audio;
    const char* text;
  } cases[] = {
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(2048, 0.1f), 0),
       "analysis failed: tempo analysis requires a valid sample rate and channel layout"},
      {pcm::AudioBuffer(pcm::ChannelLayout::multi(0), std::vector<float>(2048, 0.1f), 44100),
       "analysis failed: tempo analysis requires a valid sample rate and channel layout"},
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(2048, 0.1f), 400000000),
       "analysis failed: tempo analysis supports sample rates of 8000 to 192000 Hz, not "
       "400000000 Hz"},
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(1, 0.1f), 44100),
       "analysis failed: cannot analyze tempo for empty audio"},
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), testing_support::noise(2046), 48000),
       "analysis failed: not enough audio to analyze tempo"},
      {pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(88200, 0.0f), 44100),
       "analysis failed: no variable signal for tempo analysis"},
  };
  for (const Case& c : cases) {
    auto result = analyze_tempo(c.audio, {70.0f, 180.0f});
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()), c.text);
  }
}

TEST(ResponsiveTempo, ShortestAnalysableSignalIsAccepted) {
  // 2048 frames at 48 kHz decimate by 2 to exactly 1024 samples.
  auto result = analyze_tempo(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), testing_support::noise(2048), 48000),
      {70.0f, 180.0f});
  // Either outcome passes. So short a signal may still be refused by the tempogram, but the
  // message must then come from that stage and not from the length check.
  if (!result) {
    EXPECT_TRUE(
        error_text(result.error()).starts_with("analysis failed: responsive tempogram failed: "));
  }
}

TEST(TempoCandidates, SelectionPrefersRangeAndCorrectionMarksTheChoice) {
  std::vector<TempoCandidate> list = {{"responsive-tempogram", "selected", 60.0f, 0.9f, true},
                                      {"responsive-tempogram", "candidate", 121.0f, 0.8f, false}};
  // The candidate at 121 is within 2.5 BPM of twice 60 and has more than half the primary's
  // confidence, so it wins. Folding the primary by an octave would give 120, so the result tells
  // the two paths apart. The selection ignores the spectrogram, which can therefore be empty.
  const TempoChoice choice = select_tempo_candidate(list, {}, 22050, 60.0f, 0.9f, 70.0f, 180.0f);
  EXPECT_TRUE(choice.metrical_correction);
  EXPECT_EQ(choice.bpm, 121.0f);
  metrical_correction(list, choice.bpm, choice.confidence);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0].selected);
  EXPECT_TRUE(list[2].selected);
  EXPECT_EQ(list[2].source, "bpm-core-metrical-correction");

  // A primary already inside the range is returned at once, whatever the list holds.
  const TempoChoice inside = select_tempo_candidate(list, {}, 22050, 100.0f, 0.7f, 70.0f, 180.0f);
  EXPECT_FALSE(inside.metrical_correction);
  EXPECT_EQ(inside.bpm, 100.0f);
}

TEST(TempoCandidates, APrimaryOutsideTheRangeIsFoldedByOctavesWhenNoCandidateRelates) {
  struct Case {
    float primary;
    float want;  // 0: refused, the primary comes back uncorrected
  };
  // A beatless waltz at 100 BPM peaks at 50; the lone candidate is the primary.
  const Case cases[] = {{50.0f, 100.0f}, {30.0f, 120.0f}, {200.0f, 100.0f},
                        {380.0f, 95.0f}, {0.0f, 0.0f},    {69.0f, 138.0f}};
  // The only candidate is the primary itself, outside the range, so the octave folding decides: 30
  // goes to 60 and then 120, 380 to 190 and then 95. Doubling and halving are exact in floating
  // point, which allows the equality check on the tempo.
  for (const Case& c : cases) {
    const std::vector<TempoCandidate> list = {
        {"responsive-tempogram", "selected", c.primary, 0.6f, true}};
    const TempoChoice choice =
        select_tempo_candidate(list, {}, 22050, c.primary, 0.6f, 70.0f, 180.0f);
    if (c.want == 0.0f) {
      EXPECT_FALSE(choice.metrical_correction) << c.primary;
      EXPECT_EQ(choice.bpm, c.primary);
      continue;
    }
    EXPECT_TRUE(choice.metrical_correction) << c.primary;
    EXPECT_EQ(choice.bpm, c.want) << c.primary;
    EXPECT_FLOAT_EQ(choice.confidence, 0.6f);
  }
  // A range narrower than an octave that no fold reaches still refuses.
  const TempoChoice narrow = select_tempo_candidate({}, {}, 22050, 50.0f, 0.6f, 110.0f, 120.0f);
  // Doubling takes 50 to 100 and then 200, and halving brings it back to 100, still below 110. The
  // primary is therefore returned unchanged instead of a folded value outside the range.
  EXPECT_FALSE(narrow.metrical_correction);
  EXPECT_EQ(narrow.bpm, 50.0f);
}

}  // namespace
}  // namespace bpm::responsive

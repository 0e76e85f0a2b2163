/*
 * Checks the beat grid code from its parts up to the full analysis, using synthetic audio and
 * hand-written beat lists. Bursts of sound drive the onset estimate, a made-up library result is
 * then merged with that estimate, and short beat lists go through grid repair and the regularity
 * measure. The last tests run the downmix and the whole analysis on audio buffers. The tests share
 * only constants and helpers that build fresh data, so they can run in any order.
 */
#include "bpm/beat_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace bpm::grid {
namespace {

constexpr std::uint32_t kRate = 22050;

// Short decaying bursts at the given times (seconds) over `seconds` of silence.
// Energy frames start every 512 samples, so peaks are spaced exactly only at a
// rate where the spacing is a whole number of frames: 16,384 Hz for 0.5 s.
constexpr std::uint32_t kFrameRate = 16384;

// Each burst is a 440 Hz sine cut after 2000 samples, when its envelope has fallen to exp(-5),
// under 1 % of the start. Bursts that overlap add up, and one that reaches past the end is
// truncated.
std::vector<float> bursts(std::initializer_list<double> times, double seconds,
                          std::uint32_t rate = kFrameRate) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate), 0.0f);
  for (double t0 : times) {
    const auto s = static_cast<std::size_t>(std::llround(t0 * rate));
    for (std::size_t i = 0; i < 2000 && s + i < x.size(); ++i)
      x[s + i] += static_cast<float>(0.5 * std::exp(-static_cast<double>(i) / 400.0) *
                                     std::sin(2 * std::numbers::pi * 440.0 * i / rate));
  }
  return x;
}

std::vector<GridBeat> beats_at(std::initializer_list<float> times) {
  std::vector<GridBeat> out;
  for (float t : times) out.push_back({out.size(), t, 0.8f});
  return out;
}

// The bursts start 8192 samples apart, which is 16 steps of 512, so the tempo can be compared with
// 120 directly. Three bursts, a 1023-sample input and silence must each give no estimate.
TEST(OnsetInterval, FourPeaksHalfASecondApartGiveOneTwentyBpm) {
  const auto four = onset_interval_candidate(bursts({0.3, 0.8, 1.3, 1.8}, 2.5), kFrameRate);
  ASSERT_TRUE(four.has_value());
  EXPECT_FLOAT_EQ(four->bpm, 120.0f);
  EXPECT_EQ(four->confidence, 0.7f);
  EXPECT_EQ(four->method, "onset_peak_interval");
  EXPECT_FALSE(onset_interval_candidate(bursts({0.3, 0.8, 1.3}, 2.5), kFrameRate));
  EXPECT_FALSE(onset_interval_candidate(std::vector<float>(1023, 0.5f), kRate));
  EXPECT_FALSE(onset_interval_candidate(std::vector<float>(kRate, 0.0f), kRate));
}

TEST(OnsetInterval, FirstPeakMustLieAFifteenthOfASecondIn) {
  // Four peaks only when the first counts: at 0.1 s it is refused, at 0.2 s accepted.
  EXPECT_FALSE(onset_interval_candidate(bursts({0.1, 0.6, 1.1, 1.6}, 2.5), kFrameRate));
  EXPECT_TRUE(onset_interval_candidate(bursts({0.2, 0.7, 1.2, 1.7}, 2.5), kFrameRate));
}

// The second candidate sits at twice the tempo and is not selected, so the tests can see how
// existing entries are carried over or cleared.
LibraryTempo library_at(float bpm, float confidence, std::vector<float> beats = {}) {
  LibraryTempo lib;
  lib.bpm = bpm;
  lib.confidence = confidence;
  lib.beats = std::move(beats);
  lib.stability = 0.9f;
  lib.candidates = {{"x", "", bpm, confidence, true}, {"x", "", bpm * 2, 0.3f, false}};
  return lib;
}

TEST(BuildTempoAnalysis, OnsetEstimateCorrectsAHalfTimeLibrary) {
  // At 16,520 Hz peaks every 8192 samples are 121 BPM (to 0.004), against a
  // library at 60: 121 lies within 2.5 BPM of twice 60.
  constexpr std::uint32_t rate = 16520;
  std::vector<float> x(10 * rate, 0.0f);
  // The bound leaves room for a whole 2000-sample burst. Each start is converted to seconds and
  // rounded back to the same sample inside the helper, so the spacing stays exactly 8192.
  for (std::size_t s = 8192; s + 2000 < x.size(); s += 8192) {
    const auto b = bursts({static_cast<double>(s) / rate}, 10.0, rate);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += b[i];
  }
  const auto onset = onset_interval_candidate(x, rate);
  ASSERT_TRUE(onset);
  EXPECT_NEAR(onset->bpm, 121.0f, 0.01f);
  const auto a = build_tempo_analysis(library_at(60.0f, 0.5f), x, rate, TempoRange{60, 168});
  // The onset tempo itself must be taken over; doubling the library's 60 would give 120 instead of
  // about 121.
  EXPECT_EQ(a.bpm, onset->bpm);
  EXPECT_FLOAT_EQ(a.confidence, 0.63f);  // max(0.5, 0.9 x 0.7)
  ASSERT_FALSE(a.candidates.empty());
  EXPECT_EQ(a.candidates.back().method, "selected_correction");
  EXPECT_EQ(a.candidates.back().source, kHalfDoubleSource);
  for (std::size_t i = 0; i + 1 < a.candidates.size(); ++i) EXPECT_FALSE(a.candidates[i].selected);
  EXPECT_EQ(a.grid, "corrected_uniform_grid");
  EXPECT_EQ(a.mode, "corrected");
  EXPECT_EQ(a.first_beat, 0.0f);
  EXPECT_EQ(a.algorithm, kLibraryLabel);
}

TEST(BuildTempoAnalysis, CandidateListOrderAndMetricalEntries) {
  const std::vector<float> silence(kRate, 0.0f);
  // Silence yields no onset estimate, so the list holds the library's two candidates followed by
  // the metrical ones. Half of 120 is 60, on the inclusive lower edge of the range, while the
  // double, 240, lies above it.
  const auto a = build_tempo_analysis(library_at(120.0f, 0.8f, {0.0f, 0.5f}), silence, kRate,
                                      TempoRange{60, 168});
  ASSERT_EQ(a.candidates.size(), 3u);
  EXPECT_EQ(a.candidates[0].source, kTempogramLabel);
  EXPECT_EQ(a.candidates[0].method, "selected");
  EXPECT_EQ(a.candidates[1].method, "candidate");
  EXPECT_EQ(a.candidates[2].method, "half_time");
  EXPECT_FLOAT_EQ(a.candidates[2].confidence, 0.6f);
  EXPECT_EQ(a.mode, "");  // two beats, regularity 0.5: kept as they are
  EXPECT_EQ(a.grid, kLibraryGridLabel);

  // Half and double of 100 are 50 and 200, both outside 60 to 168.
  EXPECT_TRUE(metrical_check_candidates(100.0f, 1.0f, TempoRange{60, 168}).empty());

  LibraryTempo none = library_at(100.0f, 0.4f);
  none.candidates.clear();
  // With no candidates from the library, its own tempo must head the list as the selected entry.
  // The wider range then admits both 50 and 200, which makes three.
  const auto b = build_tempo_analysis(none, silence, kRate, TempoRange{40, 240});
  ASSERT_EQ(b.candidates.size(), 3u);
  EXPECT_EQ(b.candidates[0].source, kLibraryLabel);
  EXPECT_EQ(b.candidates[0].method, "selected");
  EXPECT_TRUE(b.candidates[0].selected);
}

TEST(SanitizeBeatGrid, RepairTable) {
  // The repair text is compared with the resulting mode; an empty one means the beats pass
  // unchanged.
  struct Case {
    std::vector<GridBeat> beats;
    std::string grid, repair;
    std::size_t count;
    bool repaired;
  };
  // The signal lasts 1.9 s, so a uniform grid at 120 BPM has four beats, whether it starts at 0 or
  // at 0.3 s. In the last row the gaps of 1.0 and 0.9 s miss the 0.5 s period by 0.45 s on
  // average, and 1 - 0.45 / 0.5 is the 0.1 noted there.
  const Case cases[] = {
      {beats_at({0.0f, 0.5f, 0.51f, 1.0f, 1.5f}), std::string(kLibraryGridLabel), "duplicate", 4,
       true},
      {beats_at({0.0f, 1.0f, 0.5f, 1.5f}), "fallback_uniform_grid", "remap", 4, true},
      {beats_at({0.3f}), "fallback_uniform_grid", "fallback", 4, true},
      {beats_at({0.0f, 0.5f, 1.0f, 1.5f}), std::string(kLibraryGridLabel), "", 4, false},
      {beats_at({0.0f, 1.0f, 1.9f}), "fallback_uniform_grid", "fallback", 4, true},  // r = 0.1
  };
  for (const Case& c : cases) {
    const auto g = sanitize_beat_grid(c.beats, 19 * kRate / 10, kRate, 120.0f, 0.8f, false);
    EXPECT_EQ(g.grid, c.grid) << c.repair;
    EXPECT_EQ(g.mode, c.repair);
    EXPECT_EQ(g.beats.size(), c.count) << c.repair;
    EXPECT_EQ(g.repaired, c.repaired) << c.repair;
    EXPECT_TRUE(g.monotonic);
  }
  // Unordered beats: anchored on the earliest valid beat modulo the period.
  const auto remap = sanitize_beat_grid(beats_at({0.7f, 0.2f, 1.2f}), 2 * kRate, kRate, 120.0f,
                                        0.8f, false);
  EXPECT_NEAR(remap.first_beat, 0.2f, 1e-6f);
}

TEST(SanitizeBeatGrid, UniformGridAnchoringAndDegenerateTempos) {
  const auto g = sanitize_beat_grid(beats_at({0.2f}), 10 * kRate, kRate, 120.0f, 0.8f, false);
  // Beats run from 0.2 s in steps of 0.5 s: the twentieth is at 9.7 s, and the next, 10.2 s, would
  // pass the end.
  ASSERT_EQ(g.beats.size(), 20u);
  EXPECT_NEAR(g.beats.front().time, 0.2f, 1e-6f);
  EXPECT_NEAR(g.beats.back().time, 9.7f, 1e-5f);
  EXPECT_NEAR(g.regularity, 1.0f, 1e-5f);

  const auto zero = sanitize_beat_grid({}, 10 * kRate, kRate, 0.0f, 0.8f, false);
  EXPECT_TRUE(zero.beats.empty());
  EXPECT_EQ(zero.beat_period, 0.0f);
  EXPECT_TRUE(uniform_beat_grid(kRate, 0, 120.0f, 1.0f).empty());
  EXPECT_TRUE(uniform_beat_grid(kRate, kRate, NAN, 1.0f).empty());
  EXPECT_EQ(uniform_beat_grid(kRate, kRate, 120.0f, 3.0f).size(), 3u);  // 0, 0.5, 1.0
}

// Two beats are expected to score 0.5 even though their gap of 0.9 s is far from the period. With
// three, the gaps 0.5 and 0.75 s err by 0.125 s on average, a quarter of the period, which leaves
// 0.75.
TEST(GridRegularity, FewBeatsAndDrift) {
  EXPECT_EQ(grid_regularity(beats_at({0.0f}), 0.5f), 0.0f);
  EXPECT_EQ(grid_regularity(beats_at({0.0f, 0.9f}), 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(grid_regularity(beats_at({0.0f, 0.5f, 1.25f}), 0.5f), 0.75f);
}

TEST(AnalyzeTempo, EmptyAudioIsRefused) {
  auto empty = analyze_tempo(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), {}, kRate), {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "cannot analyze tempo for empty audio");
  auto zero_rate = analyze_tempo(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.1f}, 0), {});
  ASSERT_FALSE(zero_rate);
  // Searching backwards from position 0 tests for a prefix only, so the rest of the message may
  // vary.
  EXPECT_EQ(zero_rate.error().rfind(kLibraryFailurePrefix, 0), 0u);
}

TEST(AnalyzeTempo, PlanarStereoIsAveragedByFrame) {
  // Both buffers hold the same three frames. Reading the planar one as interleaved would average
  // neighbours and give 1.5, 4 and 6.5.
  const pcm::AudioBuffer planar(pcm::ChannelLayout::stereo(), {1, 2, 3, 5, 6, 7}, kRate, true);
  EXPECT_EQ(downmix_to_mono(planar), (std::vector<float>{3, 4, 5}));
  const pcm::AudioBuffer interleaved(pcm::ChannelLayout::stereo(), {1, 5, 2, 6, 3, 7}, kRate);
  EXPECT_EQ(downmix_to_mono(interleaved), (std::vector<float>{3, 4, 5}));
}

// Piano-like notes (a struck partial series, fast decay) on every beat at 96 BPM.
TEST(AnalyzeTempo, PianoLikeTonesAtNinetySixBpm) {
  const double period = 60.0 / 96.0;
  std::vector<float> x(static_cast<std::size_t>(20.0 * kRate), 0.0f);
  const double pitches[] = {261.6, 329.6, 392.0, 329.6};
  for (int k = 0; k * period < 19.5; ++k) {
    const auto s = static_cast<std::size_t>(k * period * kRate);
    const double f0 = pitches[k % 4];
    // Notes last 0.5 s and beats are 0.625 s apart, so one note ends before the next begins and
    // every onset stands clear.
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.5 * kRate) && s + i < x.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double v = 0.0;
      for (int h = 1; h <= 5; ++h) v += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
      x[s + i] += static_cast<float>(0.2 * std::exp(-6.0 * t) * v);
    }
  }
  auto a = analyze_tempo(pcm::AudioBuffer(pcm::ChannelLayout::mono(), x, kRate), {60, 168});
  ASSERT_TRUE(a) << a.error();
  EXPECT_NEAR(a->bpm, 96.0f, 1.0f);
  // This must stop the test on a short list, because the lines below read both ends and divide by
  // the number of gaps.
  ASSERT_GT(a->beats.size(), 10u);
  const float span = a->beats.back().time - a->beats.front().time;
  EXPECT_NEAR(span / static_cast<float>(a->beats.size() - 1), 0.625f, 0.01f);
}

}  // namespace
}  // namespace bpm::grid

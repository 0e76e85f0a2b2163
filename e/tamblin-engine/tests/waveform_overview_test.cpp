/*
 * Reduces known signals to waveform points and checks the offset, minimum, maximum and RMS that
 * come back. A buffer is cut into buckets of frames, one point per bucket, and neighbouring points
 * are then merged in pairs into coarser levels. Both the whole build and its separate steps are
 * called, so a wrong level can be told apart from a wrong bucket. The inputs are small or
 * synthetic, which lets the expected numbers be worked out by hand.
 */
#include "tamblin/waveform_overview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/signals.h"

namespace {

using pcm::AudioBuffer;
using pcm::ChannelLayout;
using tamblin::WaveformPoint;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The point count has a floor of 640, and 640 points are few enough that no coarser level follows.
// Three seconds are 144000 frames, so a point covers 144000 / 640 = 225 frames or 4.6875 ms;
// offsets are whole milliseconds, hence a spacing of 4.
TEST(WaveformOverview, ShortSongGetsTheMinimumPointsAndOneLevel) {
  const AudioBuffer mono(ChannelLayout::mono(), testing_support::sine(440, 48000, 3 * 48000),
                         48000);
  const auto overview = tamblin::build_waveform_overview(mono);
  ASSERT_EQ(overview.points->size(), 640u);
  ASSERT_EQ(overview.levels->size(), 1u);
  const auto& level = overview.levels->front();
  EXPECT_EQ(level.points.get(), overview.points.get());  // shared, not copied
  EXPECT_EQ(level.count, 640u);
  EXPECT_EQ(level.factor, 1u);
  EXPECT_EQ(level.spacingMs, 4.0f);  // 225 frames per point: offsets 0, 4, 9, …
}

TEST(WaveformOverview, TenMinuteStereoSongHasSixLevels) {
  // 1000 Hz keeps the buffer small; the point count depends only on the duration.
  const AudioBuffer stereo(ChannelLayout::stereo(), std::vector<float>(2 * 600000, 0.25f), 1000);
  const auto overview = tamblin::build_waveform_overview(stereo);
  ASSERT_EQ(overview.points->size(), 16384u);
  ASSERT_EQ(overview.levels->size(), 6u);
  // Halving goes on until a level has at most 640 points: 16384, 8192, 4096, 2048, 1024, 512. The
  // sixth level is therefore 2^5 = 32 times coarser than the first.
  std::uint64_t count = 16384;
  float spacing = (*overview.levels)[0].spacingMs;
  for (const auto& level : *overview.levels) {
    EXPECT_EQ(level.count, count);
    EXPECT_EQ(level.points->size(), count);
    EXPECT_EQ(level.spacingMs, spacing);
    count /= 2;
    spacing *= 2.0f;
  }
  EXPECT_EQ(overview.levels->back().factor, 32u);
  // An empty buffer with a sample rate of zero still gets the floor, so the count must not depend
  // on dividing by that rate.
  EXPECT_EQ(tamblin::overview_point_count(AudioBuffer(ChannelLayout::mono(), {}, 0)), 640u);
}

TEST(WaveformOverview, PointsSkipNonFiniteAndClampSamples) {
  // Frames: [NaN, inf] [1.7, -3.0] [0.5, -0.5]; three points of one frame each.
  const AudioBuffer stereo(ChannelLayout::stereo(), {kNaN, kInf, 1.7f, -3.0f, 0.5f, -0.5f}, 1000);
  const auto points = tamblin::compute_waveform_points(stereo, 640);
  ASSERT_EQ(points.size(), 3u);  // fewer frames than points: one point per frame
  // Neither sample of this frame counts, so the extremes fall back to zero and the RMS is absent,
  // not 0.
  EXPECT_EQ(points[0], (WaveformPoint{0, 0.0f, 0.0f, std::nullopt}));
  // Clamping comes before the RMS: 1.7 and -3.0 become 1 and -1, whose RMS is 1.
  EXPECT_EQ(points[1], (WaveformPoint{1, -1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(points[2], (WaveformPoint{2, -0.5f, 0.5f, 0.5f}));
  // Zero requested points, zero channels and a lone sample that cannot fill a stereo frame each
  // give an empty result.
  EXPECT_TRUE(tamblin::compute_waveform_points(stereo, 0).empty());
  EXPECT_TRUE(
      tamblin::compute_waveform_points(AudioBuffer(ChannelLayout::multi(0), {1.0f}, 1000), 5)
          .empty());
  EXPECT_TRUE(
      tamblin::compute_waveform_points(AudioBuffer(ChannelLayout::stereo(), {1.0f}, 1000), 5)
          .empty());
}

TEST(WaveformOverview, PointSpansFollowIntegerBucketBounds) {
  std::vector<float> ramp(10);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
  struct Span {
    std::uint64_t first, last;
  };
  // Bucket i starts at frame i * 10 / 3 in integer division: 0, 3, 6, with 10 as the end. The last
  // bucket takes the spare frame, so none is lost or counted twice.
  const Span spans[] = {{0, 2}, {3, 5}, {6, 9}};
  for (std::uint64_t i = 0; i < 3; ++i) {
    const WaveformPoint p = tamblin::waveform_point(ramp, i, 3, 1, 1000);
    EXPECT_EQ(p.offsetMs, spans[i].first);
    EXPECT_FLOAT_EQ(p.min, spans[i].first / 100.0f);
    EXPECT_FLOAT_EQ(p.max, spans[i].last / 100.0f);
    double sum = 0;
    for (std::uint64_t f = spans[i].first; f <= spans[i].last; ++f) sum += ramp[f] * ramp[f];
    EXPECT_NEAR(*p.rms, std::sqrt(sum / double(spans[i].last - spans[i].first + 1)), 1e-6);
  }
  const std::vector<float> two = {0.1f, 0.2f};
  EXPECT_EQ(tamblin::waveform_point(two, 1, 2, 1, 1000).max, 0.2f);
  // With one frame per point the offset is frame * 1000 / 44100, rounded down: frame 100 lies at
  // 2.27 ms and reads 2.
  const std::vector<float> second(44101, 0.0f);
  EXPECT_EQ(tamblin::waveform_point(second, 1, 44101, 1, 44100).offsetMs, 0u);
  EXPECT_EQ(tamblin::waveform_point(second, 100, 44101, 1, 44100).offsetMs, 2u);
  EXPECT_EQ(tamblin::waveform_point(second, 44100, 44101, 1, 44100).offsetMs, 1000u);
}

TEST(WaveformOverview, PlanarBuffersGiveTheInterleavedResult) {
  const auto left = testing_support::sine(100, 8000, 4000, 0.9);
  const auto right = testing_support::noise(4000, 3, 0.4);
  AudioBuffer interleaved(ChannelLayout::stereo(), testing_support::interleave({left, right}),
                          8000);
  // Planar data holds the whole left channel, then the whole right one. Read as interleaved, it
  // would pair samples from different moments and give other extremes.
  std::vector<float> planar = left;
  planar.insert(planar.end(), right.begin(), right.end());
  AudioBuffer planar_buffer(ChannelLayout::stereo(), planar, 8000, true);
  EXPECT_EQ(tamblin::compute_waveform_points(planar_buffer, 100),
            tamblin::compute_waveform_points(interleaved, 100));
}

TEST(WaveformOverview, MergesGroupsAndBuildsHalvingLevels) {
  // A NaN extreme must not spread through a merge: the first pair takes its minimum from the
  // second point and its maximum from the first. The third point has no partner and passes through
  // unchanged.
  const std::vector<WaveformPoint> group = {
      {0, kNaN, 0.2f, 0.3f}, {10, -0.4f, kNaN, std::nullopt}, {20, -0.1f, 0.9f, 0.4f}};
  const auto merged = tamblin::merge_overview_points(group, 2);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].offsetMs, 0u);
  EXPECT_EQ(merged[0].min, -0.4f);
  EXPECT_EQ(merged[0].max, 0.2f);
  EXPECT_FLOAT_EQ(*merged[0].rms, 0.3f);  // only present rms values count
  EXPECT_EQ(merged[1], (WaveformPoint{20, -0.1f, 0.9f, 0.4f}));
  const auto whole = tamblin::merge_overview_points(group, 3);
  // RMS values merge through their squares, not as a plain mean: sqrt((0.09 + 0.16) / 2) is about
  // 0.354, where the mean would be 0.35.
  EXPECT_FLOAT_EQ(*whole[0].rms, std::sqrt((0.09f + 0.16f) / 2.0f));
  EXPECT_TRUE(tamblin::merge_overview_points({}, 2).empty());

  std::vector<WaveformPoint> many(641);
  // One point above the limit of 640 forces a second level. Its count is rounded up, 641 / 2
  // giving 321, so the odd point at 640 * 5 = 3200 ms is kept.
  for (std::size_t i = 0; i < many.size(); ++i) many[i].offsetMs = 5 * i;
  auto levels =
      tamblin::build_overview_levels(std::make_shared<const std::vector<WaveformPoint>>(many));
  ASSERT_EQ(levels->size(), 2u);
  EXPECT_EQ((*levels)[1].count, 321u);
  EXPECT_EQ((*levels)[1].points->back().offsetMs, 3200u);  // the last group holds one point
  EXPECT_EQ((*levels)[0].spacingMs, 5.0f);
  EXPECT_EQ((*levels)[1].spacingMs, 10.0f);
  EXPECT_EQ((*levels)[1].factor, 2u);

  // Without two different offsets there is no gap to measure, so the spacing falls back to 12 ms.
  // That holds for no points and for points that share one offset.
  const auto empty =
      tamblin::build_overview_levels(std::make_shared<const std::vector<WaveformPoint>>());
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_EQ(empty->front().spacingMs, 12.0f);
  const auto equal = tamblin::build_overview_levels(
      std::make_shared<const std::vector<WaveformPoint>>(std::vector<WaveformPoint>(3)));
  EXPECT_EQ(equal->front().spacingMs, 12.0f);
}

}  // namespace

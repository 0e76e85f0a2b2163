/*
 * Feeds small sample blocks to an accumulator and checks the pyramid it returns. Interleaved
 * samples fill the finest level, whose points hold a half-open frame span, a peak and an RMS. Each
 * coarser level merges neighbouring pairs until one point is left. finish is called on an rvalue
 * and ends the accumulator's use, so every push must come before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pcm/level_pyramid.h"

using pcm::LevelAccumulator;
using pcm::LevelPoint;

namespace {

std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(const std::vector<LevelPoint>& level) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& p : level) out.emplace_back(p.start, p.end);
  return out;
}

using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(LevelPyramid, BinLayout) {
  struct Case {
    std::uint64_t total, bins, pushed;
    Spans level0;
  };
  // Inner bounds round up: 10 frames in 4 bins give 2.5, 5 and 7.5, hence 3, 5 and 8. With fewer
  // frames than bins, each frame gets its own bin. Frames beyond the announced total stretch the
  // last bin, as in 8 to 12, and bins that no frame reached are left out.
  const Case cases[] = {
      {10, 4, 10, {{0, 3}, {3, 5}, {5, 8}, {8, 10}}},
      {3, 8, 3, {{0, 1}, {1, 2}, {2, 3}}},
      {10, 4, 12, {{0, 3}, {3, 5}, {5, 8}, {8, 12}}},
      {10, 5, 6, {{0, 2}, {2, 4}, {4, 6}}},
      {0, 4, 1, {{0, 1}}},
  };
  for (const auto& c : cases) {
    LevelAccumulator acc(c.total, c.bins, 1);
    std::vector<float> s(c.pushed, 0.25f);
    acc.push_interleaved(s);
    auto pyramid = std::move(acc).finish();
    ASSERT_FALSE(pyramid.empty());
    EXPECT_EQ(spans(pyramid[0]), c.level0) << c.total << "/" << c.bins << "/" << c.pushed;
  }
}

TEST(LevelPyramid, PushInPiecesMatchesOnePush) {
  std::vector<float> s(2 * 37);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::sin(0.3f * static_cast<float>(i));
  LevelAccumulator whole(37, 6, 2), pieces(37, 6, 2);
  whole.push_interleaved(s);
  // The 74 samples go in as seven pieces of 10 and one of 4. A piece is 5 stereo frames while a
  // bin is about 6.2, so pieces end inside bins and the running state has to carry over.
  for (std::size_t at = 0; at < s.size(); at += 10)
    pieces.push_interleaved(std::span(s).subspan(at, std::min<std::size_t>(10, s.size() - at)));
  EXPECT_EQ(std::move(whole).finish(), std::move(pieces).finish());
}

TEST(LevelPyramid, LevelsMergePairs) {
  LevelAccumulator acc(5, 5, 1);
  acc.push_interleaved(std::vector<float>{0.1f, -0.2f, 0.3f, -0.4f, 0.5f});
  auto p = std::move(acc).finish();
  // Five points shrink to 3, 2 and 1. The odd point at the end moves up alone, which is why the
  // second level closes with the span 4 to 5.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[1].size(), 3u);
  EXPECT_EQ(p[2].size(), 2u);
  EXPECT_EQ(p[3].size(), 1u);
  EXPECT_EQ(spans(p[1]), (Spans{{0, 2}, {2, 4}, {4, 5}}));
  EXPECT_FLOAT_EQ(p[1][0].peak, 0.2f);
  EXPECT_EQ(p[3][0].start, 0u);
  EXPECT_EQ(p[3][0].end, 5u);
  EXPECT_FLOAT_EQ(p[3][0].peak, 0.5f);
  // The top RMS must weight by frames. Its children cover 4 frames and 1 frame, so averaging their
  // two RMS values would give a different result.
  const double sum = 0.01 + 0.04 + 0.09 + 0.16 + 0.25;
  EXPECT_NEAR(p[3][0].rms, std::sqrt(sum / 5), 1e-6);
}

TEST(LevelPyramid, StereoPeakAndRms) {
  LevelAccumulator acc(1, 1, 2);
  acc.push_interleaved(std::vector<float>{0.5f, -1.0f});
  auto p = std::move(acc).finish();
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].size(), 1u);
  EXPECT_EQ(p[0][0].peak, 1.0f);
  // Both channels feed one point: (0.25 + 1.0) / 2 = 0.625, whose root is about 0.79.
  EXPECT_FLOAT_EQ(p[0][0].rms, static_cast<float>(std::sqrt(1.25 / 2)));
}

TEST(LevelPyramid, NonFiniteSamplesAreSkippedButFramesCount) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LevelAccumulator acc(4, 2, 1);
  // Skipped samples also leave the RMS divisor: the second bin gives 0.5, where dividing by both
  // frames would give about 0.35.
  acc.push_interleaved(std::vector<float>{nan, nan, 0.5f, std::numeric_limits<float>::infinity()});
  auto p = std::move(acc).finish();
  EXPECT_EQ(p[0][0].peak, 0.0f);
  EXPECT_EQ(p[0][0].rms, 0.0f);
  EXPECT_EQ(p[0][0].end, 2u);
  EXPECT_EQ(p[0][1].peak, 0.5f);
  EXPECT_FLOAT_EQ(p[0][1].rms, 0.5f);
}

TEST(LevelPyramid, NoFramesGivesEmptyPyramid) {
  LevelAccumulator acc(100, 8, 2);
  acc.push_interleaved({});
  EXPECT_TRUE(std::move(acc).finish().empty());
}

TEST(LevelPyramidDeathTest, PartialFrameIsACallerFault) {
  // The threadsafe style runs the death test in a freshly started process instead of continuing
  // from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        LevelAccumulator acc(10, 2, 2);
        acc.push_interleaved(std::vector<float>{1, 2, 3});
      },
      "incomplete channel frame");
}

}  // namespace

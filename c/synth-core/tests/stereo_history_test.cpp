// The legacy return's stereo history: one decimator while both sides agree bit for bit,
// two from the first frame that differs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "synth/graph_return.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr std::size_t kTaps = 79;

StereoHistory history(std::uint8_t factor_index, std::uint64_t subsamples) {
  return StereoHistory{
      {GraphReturnStage(factor_index, kTaps), GraphReturnStage(factor_index, kTaps)},
      subsamples,
      true};
}

std::array<float, 4> frame(int n) {
  std::array<float, 4> s{};
  for (int i = 0; i < 4; ++i) s[i] = std::sin(0.05f * static_cast<float>(4 * n + i));
  return s;
}

TEST(StereoHistory, OneSubSampleReturnsTheFirstSamplesTimesTheGain) {
  for (bool linked : {true, false}) {
    StereoHistory h = history(0, 1);
    h.mono = linked;
    const float l[1] = {0.5f}, r[1] = {-0.25f};
    EXPECT_EQ(h.render_frame(l, r, 2.0f), std::make_pair(1.0f, -0.5f));
    EXPECT_EQ(h.mono, linked);
  }
}

TEST(StereoHistory, SplitsOnTheFirstDifferingBitAndNeverLinksAgain) {
  for (std::uint64_t n : {2u, 4u}) {
    const std::uint8_t index = n == 2 ? 1 : 2;
    StereoHistory h = history(index, n);
    GraphReturnStage left(index, kTaps);
    GraphReturnStage right(index, kTaps);
    for (int f = 0; f < 200; ++f) {
      std::array<float, 4> l = frame(f), r = l;
      if (f == 50) {
        l[n - 1] = 0.0f;
        r[n - 1] = -0.0f;  // equal as numbers, different bits
      }
      if (f > 50 && f < 120) r[0] += 0.125f;  // from 120 on both sides agree again
      const auto out = h.render_frame(l.data(), r.data(), 0.5f);
      if (f == 50) right = left;  // the right side continues from the left state
      const float el = left.process({l.data(), n}) * 0.5f;
      const float er = f < 50 ? el : right.process({r.data(), n}) * 0.5f;
      ASSERT_EQ(out.first, el) << n << " " << f;
      ASSERT_EQ(out.second, er) << n << " " << f;
      ASSERT_EQ(h.mono, f < 50) << f;
    }
  }
}

// Frames returned a block at a time give render_frame's outputs one frame after another,
// bit for bit, whether the split falls inside a block, at its start or not at all.
TEST(StereoHistory, BlocksGiveTheBitsOfOneFrameAfterAnother) {
  const struct {
    std::uint64_t subsamples;
    int split;  // the first frame whose sides differ; -1 never
    int at = 0;  // the sub-sample that differs there
  } cases[] = {{1, 5},  {2, 37}, {4, 37},    {4, 32},    {4, 0},
               {2, -1}, {4, -1}, {2, 40, 1}, {4, 37, 3}, {4, 45, 2}};
  for (const auto& c : cases) {
    const std::uint8_t index = c.subsamples == 1 ? 0 : (c.subsamples == 2 ? 1 : 2);
    StereoHistory blocked = history(index, c.subsamples), lone = blocked;
    constexpr int kFrames = 212;  // the counts below
    std::vector<float> left(4 * kFrames), right(4 * kFrames), gains(kFrames);
    for (int f = 0; f < kFrames; ++f) {
      const std::array<float, 4> s = frame(f);
      for (int i = 0; i < 4; ++i) left[4 * f + i] = right[4 * f + i] = s[i];
      if (c.split >= 0 && f >= c.split) right[4 * f + c.at] += 0.125f;
      gains[f] = 0.5f + 0.001f * static_cast<float>(f);
    }
    const std::size_t counts[] = {1, 32, 7, 32, 20, 32, 32, 24, 32};
    std::size_t at = 0;
    for (const std::size_t count : counts) {
      float l[GraphReturnStage::kBlockFrames], r[GraphReturnStage::kBlockFrames];
      blocked.render_frames(&left[4 * at], &right[4 * at], &gains[at], count, l, r);
      for (std::size_t k = 0; k < count; ++k, ++at) {
        const auto want = lone.render_frame(&left[4 * at], &right[4 * at], gains[at]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[k]), std::bit_cast<std::uint32_t>(want.first))
            << c.subsamples << " frame " << at;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[k]), std::bit_cast<std::uint32_t>(want.second))
            << c.subsamples << " frame " << at;
      }
      ASSERT_EQ(blocked.mono, lone.mono) << at;
    }
    ASSERT_EQ(at, static_cast<std::size_t>(kFrames));
  }
}

TEST(StereoHistory, FramesAllocateNothing) {
  StereoHistory h = history(2, 4);
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 512; ++f) {
    std::array<float, 4> l = frame(f), r = l;
    if (f >= 256) r[1] = 0.0f;
    h.render_frame(l.data(), r.data(), 1.0f);
  }
  float l[4 * 32], r[4 * 32], g[32], lo[32], ro[32];
  std::fill(std::begin(l), std::end(l), 0.25f);
  std::fill(std::begin(r), std::end(r), -0.25f);
  std::fill(std::begin(g), std::end(g), 1.0f);
  h.render_frames(l, r, g, 32, lo, ro);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth

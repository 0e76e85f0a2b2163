// The legacy return's stereo history: one decimator while both sides agree bit for bit,
// two from the first frame that differs.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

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

TEST(StereoHistory, FramesAllocateNothing) {
  StereoHistory h = history(2, 4);
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 512; ++f) {
    std::array<float, 4> l = frame(f), r = l;
    if (f >= 256) r[1] = 0.0f;
    h.render_frame(l.data(), r.data(), 1.0f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth

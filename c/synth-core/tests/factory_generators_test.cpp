/*
 * Checks the functions that compute factory data: waveform frames, partial lists, sample frames,
 * curve routes and voice seeds. The generators take a range, and the tests ask for partial and
 * empty ranges as well as full ones, so that a value follows from its absolute index and not from
 * where the range began. Many comparisons are exact, because the order of the binary32 operations
 * is part of the result.
 */
#include "synth/factory_generators.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <variant>

namespace synth {
namespace {

TEST(SawFrame, QuarterPeriodAndSilentFrame) {
  const auto one = saw_frame(0, 2048, 1);
  ASSERT_EQ(one.size(), 2048u);
  EXPECT_EQ(one[512], 0.5f);
  EXPECT_EQ(one[0], 0.0f);
  const auto none = saw_frame(0, 8, 0);
  ASSERT_EQ(none.size(), 8u);
  for (float v : none) {
    EXPECT_EQ(v, 0.0f);
    // Equality treats -0 and 0 alike, so only the sign bit shows that a frame with no partials
    // holds negative zeros.
    EXPECT_TRUE(std::signbit(v));
  }
  EXPECT_TRUE(saw_frame(5, 5, 8).empty());
  EXPECT_TRUE(saw_frame(6, 5, 8).empty());
  // The partial sums approach the sawtooth (pi - theta) / 2, halved.
  const auto many = saw_frame(256, 257, 32);
  // Sample 256 of 2048 is theta = pi / 4, which gives about 0.589; 32 partials only come near it,
  // hence the wide tolerance.
  EXPECT_NEAR(many[0], 0.5 * (3.141592653589793 - 0.7853981633974483) / 2.0, 0.02);
  EXPECT_EQ(saw_frame(100, 101, 32)[0], saw_frame(0, 2048, 32)[100]);
}

TEST(PartialSeries, TheFirstVariantsPartials) {
  const auto zero = partial_series(0, 32, 0);
  ASSERT_EQ(zero.size(), 32u);
  EXPECT_EQ(zero[0], (PartialTriple{1.0f, 0.4f * -0.3f, 0.0f}));
  EXPECT_EQ(zero[1][0], 2.0f);
  EXPECT_EQ(zero[1][1], 0.4f * 0.3f / std::pow(2.0f, 1.4f));
  EXPECT_EQ(zero[1][2], -0.14f);
  EXPECT_EQ(zero[3][1] < 0.0f, true);  // k + m = 3
  EXPECT_EQ(zero[7][2], 0.0f);         // k mod 7 = 0
  for (const auto& p : partial_series(0, 32, 2)) EXPECT_EQ(p[2], 0.0f);
  // The stretched ratio of a later variant, in binary32 and the written order.
  const auto four = partial_series(9, 10, 4);
  const float m = 4.0f, n = 10.0f;
  EXPECT_EQ(four[0][0], (m * 0.00007f * n + 1.0f) * n);
  EXPECT_NE(four[0][0], 10.0f);
  const auto bank = partial_series_bank(0, 5);
  ASSERT_EQ(bank.size(), 5u);
  for (std::size_t v = 0; v < 5; ++v) {
    EXPECT_EQ(bank[v], partial_series(0, 32, static_cast<std::int32_t>(v)));
  }
  EXPECT_TRUE(partial_series_bank(3, 3).empty());
}

TEST(BuiltinSample, FirstFrameAndRuns) {
  const auto frames = builtin_sample_frames(0, 24000);
  ASSERT_EQ(frames.size(), 48000u);
  EXPECT_EQ(frames[0], 0.0f);
  EXPECT_EQ(frames[1], static_cast<float>(1.0 * (0.21 * std::sin(0.31) + 0.05 * std::sin(0.0))));
  for (float v : frames) EXPECT_LE(std::abs(v), 0.31f);
  const float lead[] = {7.0f}, tail[] = {8.0f, 9.0f};
  const auto wrapped = builtin_sample_frames(10, 12, lead, tail);
  ASSERT_EQ(wrapped.size(), 7u);
  EXPECT_EQ(wrapped[0], 7.0f);
  // Values are interleaved left and right, so frame 10 starts at index 20, and the seven values
  // are 1 lead + 2 * 2 samples + 2 tail.
  EXPECT_EQ(wrapped[1], frames[20]);
  EXPECT_EQ(wrapped[4], frames[23]);
  EXPECT_EQ(wrapped[6], 9.0f);
}

TEST(SegmentCurveRoutes, OneRoutePerSlot) {
  const auto routes = segment_curve_routes(1, 3);
  ASSERT_EQ(routes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::get<float>(routes[i].depth.value), kSegmentCurveRouteDepth);
    EXPECT_EQ(routes[i].target.node, NodeId{5});
    EXPECT_EQ(routes[i].target.parameter.code, ParameterKeyCode::SegmentCurve);
    EXPECT_EQ(routes[i].target.parameter.index, i + 1);
  }
  EXPECT_TRUE(segment_curve_routes(4, 3).empty());
  EXPECT_TRUE(segment_curve_routes(1, 3, true).empty());
  // The upper end is inclusive, so 255..255 is one slot; an 8-bit loop counter would wrap there
  // instead of stopping.
  EXPECT_EQ(segment_curve_routes(255, 255).size(), 1u);
}

TEST(SeededVoices, SeedsStepByTheGoldenRatioAndAreOdd) {
  const auto seeds = seeded_voices(0, 3, [](std::uint32_t, std::uint32_t seed) { return seed; });
  // Voice v gets (v + 1) * 0x9E3779B9 modulo 2^32 with the lowest bit set: for v = 1 the product
  // ends in 0x3C6EF372, which becomes 0x3C6EF373.
  EXPECT_EQ(seeds, (std::vector<std::uint32_t>{0x9E3779B9u, 0x3C6EF373u, 0xDAA66D2Bu}));
  const auto late =
      seeded_voices(62, 64, [](std::uint32_t v, std::uint32_t seed) { return std::pair(v, seed); });
  ASSERT_EQ(late.size(), 2u);
  EXPECT_EQ(late[1], std::pair(63u, voice_seed(63)));
  EXPECT_TRUE(seeded_voices(4, 4, [](std::uint32_t, std::uint32_t s) { return s; }).empty());
  for (std::uint32_t v = 0; v < 64; ++v) EXPECT_EQ(voice_seed(v) & 1u, 1u);
}

}  // namespace
}  // namespace synth

#include "synth/graph_return.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

ReturnCoefficientTable design_table() {
  return std::make_shared<const GeneratorReturnPlan>(GeneratorReturnPlan::build());
}

TEST(GraphReturn, LatencyAndTailFigures) {
  // Last non-zero final entry 90, last non-zero halfband entry 23.
  GeneratorReturnPlan t{};
  t.values.fill(0.0);
  t.values[90] = 0.5;
  t.values[23] = 0.25;
  t.values[5] = 1.0;  // outside both stages' ranges: ignored
  struct Case {
    std::uint8_t index;
    std::uint64_t latency;
  };
  const Case cases[] = {{0, 0}, {1, 66}, {2, 178}};
  for (const Case& c : cases) EXPECT_EQ(return_decimator_latency(t, c.index), c.latency);
  GeneratorReturnPlan zero{};
  zero.values.fill(0.0);
  EXPECT_EQ(return_decimator_latency(zero, 2), 23u);
  zero.values[30] = NAN;
  EXPECT_EQ(return_decimator_latency(zero, 1), 6u);

  auto shared = std::make_shared<const GeneratorReturnPlan>(t);
  GraphReturn r(2, shared, {true, 10, 0});
  EXPECT_EQ(r.decimated()->tail_frames, 47u);
  EXPECT_EQ(shared.use_count(), 3);  // one reference per lane
  EXPECT_DEATH(GraphReturn(0, shared, {false, 0, 79}),
               "internal error: entered unreachable code: resources and output layout share "
               "one program");
}

TEST(GraphReturn, DelayedGainAndTail) {
  GraphReturn r(0, design_table(), {true, 3, 0});
  ASSERT_EQ(r.decimated()->tail_frames, 3u);
  const float one = 0.5f;
  std::vector<float> out;
  for (int n = 0; n < 6; ++n) {
    const float gain = n == 0 ? 0.0f : 1.0f;
    const auto [l, rr] = r.render_frame(&one, &one, gain, 2.0f);
    out.push_back(l);
    EXPECT_EQ(l, rr);
    EXPECT_EQ(r.tail_left(), n == 0 ? 0u : 3u) << n;  // at once, not delayed
  }
  // The step at frame 1 reaches the output at frame 4.
  const std::vector<float> expected = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  EXPECT_EQ(out, expected);
  for (std::uint64_t left : {2u, 1u, 0u, 0u}) {
    r.render_frame(&one, &one, 0.0f, 1.0f);
    EXPECT_EQ(r.tail_left(), left);
  }
  r.render_frame(&one, &one, NAN, 1.0f);
  EXPECT_EQ(r.tail_left(), 3u);

  // Index 0 without delay: left x gain x fade at once.
  GraphReturn plain(0, design_table(), {true, 0, 0});
  const float a = 0.25f, b = -0.5f;
  const auto [l, rr] = plain.render_frame(&a, &b, 2.0f, 0.5f);
  EXPECT_EQ(l, 0.25f);
  EXPECT_EQ(rr, -0.5f);
  EXPECT_EQ(plain.decimated()->tail_frames, 0u);
}

// The legacy return's blocks keep their split history from one block to the next; a
// frame on its own, a checkpoint copy or a reset in between must not leave a block
// reading the kept one. Each road against a return that took the same inputs frame by
// frame, bit for bit.
TEST(GraphReturn, LegacyBlocksAfterFramesCopiesAndResetsGiveTheBitsOfFrames) {
  enum class Step { Block, Frame, CopyOther, Reset };
  const std::vector<Step> steps = {Step::Block, Step::Block,     Step::Frame, Step::Block,
                                   Step::Block, Step::CopyOther, Step::Block, Step::Reset,
                                   Step::Block, Step::Block};
  for (const std::uint8_t index : {std::uint8_t{1}, std::uint8_t{2}}) {
    GraphReturn blocked(index, nullptr, {false, 0, 79});
    GraphReturn framed = blocked;
    // The checkpoint source took other inputs for as many frames.
    GraphReturn other = blocked;
    GraphReturn other_framed = blocked;
    int n = 0;
    const auto input = [](int at, float sign) {
      std::array<float, 8> s{};
      for (int i = 0; i < 8; ++i) s[i] = sign * std::sin(0.07f * static_cast<float>(8 * at + i));
      return s;
    };
    for (const Step step : steps) {
      if (step == Step::CopyOther) {
        blocked.copy_from_checkpoint(other);
        framed.copy_from_checkpoint(other_framed);
        continue;
      }
      if (step == Step::Reset) {
        blocked.reset();
        framed.reset();
        continue;
      }
      const int count = step == Step::Block ? 29 : 1;
      std::vector<float> left(4 * count), right(4 * count), other_left(4 * count),
          other_right(4 * count), gains(count, 0.75f);
      for (int k = 0; k < count; ++k) {
        const auto a = input(n + k, 1.0f);
        const auto b = input(n + k, -0.5f);
        std::copy(a.begin(), a.begin() + 4, &left[4 * k]);
        std::copy(a.begin() + 4, a.end(), &right[4 * k]);
        std::copy(b.begin(), b.begin() + 4, &other_left[4 * k]);
        std::copy(b.begin() + 4, b.end(), &other_right[4 * k]);
      }
      float l[32], r[32], ol[32], orr[32];
      if (step == Step::Block) {
        blocked.legacy_frames()->render_frames(left.data(), right.data(), gains.data(), count, l,
                                               r);
        other.legacy_frames()->render_frames(other_left.data(), other_right.data(), gains.data(),
                                             count, ol, orr);
      }
      for (int k = 0; k < count; ++k, ++n) {
        const auto want = framed.render_frame(&left[4 * k], &right[4 * k], 0.75f, 1.0f);
        (void)other_framed.render_frame(&other_left[4 * k], &other_right[4 * k], 0.75f, 1.0f);
        if (step == Step::Frame) {
          const auto got = blocked.render_frame(&left[4 * k], &right[4 * k], 0.75f, 1.0f);
          (void)other.render_frame(&other_left[4 * k], &other_right[4 * k], 0.75f, 1.0f);
          l[k] = got.first;
          r[k] = got.second;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[k]), std::bit_cast<std::uint32_t>(want.first))
            << int(index) << " frame " << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[k]), std::bit_cast<std::uint32_t>(want.second))
            << int(index) << " frame " << n;
      }
    }
  }
}

TEST(GraphReturn, MonoPathEndsAfterTheFirstStereoFrame) {
  for (bool legacy : {false, true}) {
    GraphReturn r = legacy ? GraphReturn(2, nullptr, {false, 0, 79})
                           : GraphReturn(2, design_table(), {true, 0, 0});
    GraphReturn twin = r;
    const auto mono = [&] { return legacy ? r.legacy()->mono : r.decimated()->mono; };
    float left[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float right[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int n = 0; n < 8; ++n) r.render_frame(left, right, 1.0f, 1.0f);
    EXPECT_TRUE(mono());
    right[2] = -0.3f;
    r.render_frame(left, right, 1.0f, 1.0f);
    EXPECT_FALSE(mono());
    right[2] = 0.3f;
    // Identical sides stay on two decimators: the right lane's history carries the
    // stereo frame, so the sides now differ.
    bool differed = false;
    for (int n = 0; n < 64; ++n) {
      const auto [l, rr] = r.render_frame(left, right, 1.0f, 1.0f);
      differed = differed || l != rr;
    }
    EXPECT_FALSE(mono());
    EXPECT_TRUE(differed) << legacy;
    // A checkpoint twin continues bit for bit.
    twin.copy_from_checkpoint(r);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(twin.render_frame(left, right, 1.0f, 1.0f),
                r.render_frame(left, right, 1.0f, 1.0f));
    }
    r.reset();
    EXPECT_TRUE(legacy || mono());
  }
  GraphReturn a(0, design_table(), {true, 0, 0});
  GraphReturn b(0, nullptr, {false, 0, 79});
  EXPECT_DEATH(a.copy_from_checkpoint(b),
               "internal error: entered unreachable code: same program and resources bind "
               "return law");
}

TEST(GraphReturn, MonoFrameMatchesTheDecimator) {
  // The mono path's value is the left lane's decimation, and no frame allocates.
  const ReturnCoefficientTable table = design_table();
  GraphReturn r(1, table, {true, 5, 0});
  ReturnDecimatorState reference{};
  std::vector<float> gains = {0, 0, 0, 0, 0};
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 64; ++n) {
    const float x[2] = {std::sin(0.1f * n), std::sin(0.1f * n + 0.05f)};
    const auto [l, rr] = r.render_frame(x, x, 0.75f, 0.5f);
    counter.pause();
    // The gain reaches the audio five sub-samples late.
    double in[2];
    for (int i = 0; i < 2; ++i) {
      const int k = 2 * n + i;
      in[i] = static_cast<double>(x[i]) * (k >= 5 ? 0.75f : 0.0f);
    }
    EXPECT_EQ(l, static_cast<float>(return_decimate(reference, *table, 1, in)) * 0.5f) << n;
    EXPECT_EQ(l, rr);
    counter.resume();
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace synth

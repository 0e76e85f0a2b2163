#include "synth/graph_return.h"

#include <gtest/gtest.h>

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

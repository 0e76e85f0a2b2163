/*
 * Checks the overlap-add steps on inputs small enough to work out by hand. The window tests fix
 * the ramps and the sum of two neighbours. The state tests then weight a model output with that
 * window and shift the buffers by one hop, and the last test follows input frames into the planes
 * of a chunk.
 */
#include "demix/overlap_add.h"

#include <gtest/gtest.h>

#include <cmath>

#include "demix/model_spec.h"

using namespace demix;

namespace {

TEST(CrossfadeWindow, ShortWindowsStayFlatLongerOnesRampOverAQuarter) {
  EXPECT_EQ(crossfade_window(7), std::vector<float>(7, 1.0f));
  EXPECT_EQ(crossfade_window(8), (std::vector<float>{0, 1, 1, 1, 1, 1, 1, 0}));
  // The ramp covers length / 4 samples and runs from 0 to 1 inclusive: 12 / 4 = 3 gives 0, 0.5, 1,
  // while 7 / 4 = 1 leaves no room for one.
  EXPECT_EQ(crossfade_window(12), (std::vector<float>{0, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0}));
}

TEST(CrossfadeWindow, ModelSegmentRampsOfNeighboursSumToOne) {
  const auto t = HTDEMUCS_6S.segment, h = HTDEMUCS_6S.hop;
  const auto w = crossfade_window(t);
  EXPECT_EQ(w[t / 4 - 1], 1.0f);
  double worst = 0.0;
  for (std::uint64_t j = 0; j < t - h; ++j)
    worst = std::max(worst, std::fabs(w[h + j] + w[j] - 1.0));
  EXPECT_LT(worst, 1e-6);
}

TEST(OverlapAddState, AccumulatesWindowedStemsAndAdvancesByTheHop) {
  auto state = OverlapAddState::create(2, 8, 6);
  // Output [1, 3, 2, 10]: more stems and samples than accumulated.
  std::vector<float> output(3 * 2 * 10);
  for (std::size_t i = 0; i < output.size(); ++i) output[i] = static_cast<float>(i);
  ASSERT_TRUE(accumulate_chunk(state, {output, 10}, 2, 8, std::nullopt).has_value());
  const auto& w = state.window;
  for (std::size_t j = 0; j < 8; ++j) {
    EXPECT_EQ(state.weight_sums[j], w[j]);
    // Stem 1 starts at 1 * 2 * 10 = 20 in the planar output, its right channel 10 later; the
    // accumulator interleaves the two.
    EXPECT_EQ(state.accumulators[1][2 * j], output[20 + j] * w[j]);      // stem 1 left
    EXPECT_EQ(state.accumulators[1][2 * j + 1], output[30 + j] * w[j]);  // stem 1 right
  }
  state.advance();
  // Frames 6 and 7 move to the front and the freed tail must be zero, or the next chunk would add
  // onto old sums.
  EXPECT_EQ(state.weight_sums, (std::vector<float>{w[6], w[7], 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(state.accumulators[0][0], output[6] * w[6]);
  EXPECT_EQ(state.accumulators[0][4], 0.0f);
}

TEST(OverlapAddState, CancelledTokenStopsAccumulation) {
  auto state = OverlapAddState::create(1, 8, 6);
  std::vector<float> output(16, 1.0f);
  pcm::CancelToken token;
  token.cancel();
  EXPECT_EQ(accumulate_chunk(state, {output, 8}, 1, 8, token).error().kind,
            SeparationError::Kind::Cancelled);
}

TEST(FillChunkPlanes, ReadsInterleavedAndPlanarFramesAndPadsWithZero) {
  const pcm::AudioBuffer interleaved(pcm::ChannelLayout::stereo(), {1, 2, 3, 4, 5, 6}, 44100);
  const pcm::AudioBuffer planar(pcm::ChannelLayout::stereo(), {1, 3, 5, 2, 4, 6}, 44100, true);
  for (const auto* input : {&interleaved, &planar}) {
    // The 9s show that padding is really written: from frame 1 on only two frames exist, and the
    // other two must become 0.
    ChunkPlanes planes{std::vector<float>(4, 9.0f), std::vector<float>(4, 9.0f)};
    ASSERT_TRUE(fill_chunk_planes(planes, *input, 1, std::nullopt).has_value());
    EXPECT_EQ(planes.left, (std::vector<float>{3, 5, 0, 0}));
    EXPECT_EQ(planes.right, (std::vector<float>{4, 6, 0, 0}));
  }
}

}  // namespace

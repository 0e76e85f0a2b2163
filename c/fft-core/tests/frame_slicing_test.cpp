/*
 * Checks how a signal is cut into overlapping, zero-padded frames and what the Hann window holds
 * at small sizes. The slicing tests feed a rising ramp, so every expected sample can be worked out
 * from its position, and compare index, start, time and contents. The window tests use closed-form
 * values and symmetry.
 */
#include "fft/frame_slicing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace fft {
namespace {

// Counts from 1 rather than 0 so that no signal sample can be mistaken for the zero padding.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), 1.0f);
  return v;
}

TEST(SliceFrames, DegenerateInputGivesNoFrames) {
  const auto signal = ramp(8);
  EXPECT_TRUE(slice_frames({}, {4, 2, 100}).empty());
  EXPECT_TRUE(slice_frames(signal, {0, 2, 100}).empty());
  EXPECT_TRUE(slice_frames(signal, {4, 0, 100}).empty());
}

// A frame starts at every multiple of the hop that lies inside the signal: 10 samples with hop 3
// give 0, 3, 6 and 9, and 12 is already past the end.
TEST(SliceFrames, FramesStartEveryHopAndZeroPadTheTail) {
  struct Case {
    std::size_t len, frame_size, hop;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {10, 4, 3, {0, 3, 6, 9}}, {3, 8, 2, {0, 2}}, {2, 8, 5, {0}},  // shorter than one frame
      {5, 2, 100, {0}},                                             // hop larger than the signal
      {6, 2, 2, {0, 2, 4}},
  };
  for (const Case& c : cases) {
    const auto signal = ramp(c.len);
    // A rate of zero must not divide: the frames are still produced, with time 0.
    const auto frames = slice_frames(signal, {c.frame_size, c.hop, 0});
    ASSERT_EQ(frames.size(), c.starts.size()) << c.len << "/" << c.frame_size << "/" << c.hop;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].index, i);
      EXPECT_EQ(frames[i].start, c.starts[i]);
      EXPECT_EQ(frames[i].time, 0.0f);
      ASSERT_EQ(frames[i].samples.size(), c.frame_size);
      for (std::size_t j = 0; j < c.frame_size; ++j) {
        const std::size_t at = c.starts[i] + j;
        EXPECT_EQ(frames[i].samples[j], at < c.len ? signal[at] : 0.0f);
      }
    }
  }
  // The last frame starts at 9, where one sample (value 10) is left, so three zeros follow.
  const auto last = slice_frames(ramp(10), {4, 3, 0}).back();
  EXPECT_THAT(last.samples, testing::ElementsAre(10.0f, 0.0f, 0.0f, 0.0f));
}

TEST(SliceFrames, TimesAreStartOverRate) {
  // The fourth frame starts at 300 and has 50 real samples; it still counts as a frame.
  const auto frames = slice_frames(ramp(350), {100, 100, 1000});
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].time, 0.0f);
  EXPECT_EQ(frames[1].time, 100.0f / 1000.0f);
  EXPECT_EQ(frames[2].time, 200.0f / 1000.0f);
  EXPECT_EQ(frames[3].time, 300.0f / 1000.0f);
}

TEST(SliceFrames, HugeHopSaturatesInsteadOfWrapping) {
  // Rounding the count up as (length + hop - 1) / hop would wrap here to 2 / hop and give no frame
  // at all.
  const auto frames = slice_frames(ramp(4), {2, static_cast<std::size_t>(-1), 0});
  EXPECT_EQ(frames.size(), 1u);
}

TEST(HannWindow, SmallSizes) {
  EXPECT_TRUE(hann_window(0).empty());
  EXPECT_THAT(hann_window(1), testing::ElementsAre(1.0f));
  EXPECT_THAT(hann_window(2), testing::ElementsAre(0.0f, 0.0f));
  EXPECT_THAT(hann_window(3), testing::ElementsAre(0.0f, 1.0f, 0.0f));
  // The period is size - 1, so the inner points are 0.5 * (1 - cos(2 pi / 3)) = 0.75.
  EXPECT_THAT(hann_window(4), testing::ElementsAre(0.0f, testing::FloatNear(0.75f, 1e-6f),
                                                   testing::FloatNear(0.75f, 1e-6f), 0.0f));
}

TEST(HannWindow, IsSymmetricWithUnitCentre) {
  const auto w = hann_window(9);
  EXPECT_FLOAT_EQ(w[4], 1.0f);
  for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], w[8 - i], 1e-6f);
}

}  // namespace
}  // namespace fft

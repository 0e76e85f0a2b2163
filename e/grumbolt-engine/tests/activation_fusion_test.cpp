/*
 * Pins how the activations of a raw and an enhanced run are merged cell by cell, and which shape
 * mismatches are reported as errors. The grids are filled with one constant, so a single cell can
 * speak for the whole grid.
 */
#include "grumbolt/service/transcribe/postprocess/activation_fusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace grumbolt {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

pitch::BasicPitchOutput grid(std::size_t note_values, std::size_t onset_values, float value) {
  return {std::vector<float>(note_values, value), std::vector<float>(onset_values, value)};
}

// One frame whose note and onset activations are all `value`.
pitch::BasicPitchOutput frame(float value) {
  return grid(88, 88, value);
}

// The expected values follow from clamping both inputs to 0..1: the onset is sqrt(raw * enhanced),
// and the note is the larger of that and raw. For 0.8 and 0.2 the root is 0.4, so the note stays
// 0.8 while the onset drops to 0.4.
TEST(FuseActivations, NoteRaisedByAStrongerEnhancedRunOnsetNeedsBoth) {
  struct Case {
    float raw, enhanced, note, onset;
  };
  const Case cases[] = {
      {0.2f, 0.8f, 0.4f, 0.4f},  {0.8f, 0.2f, 0.8f, 0.4f},  {1.5f, 1.2f, 1.0f, 1.0f},
      {-0.3f, 0.9f, 0.0f, 0.0f}, {0.5f, -2.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto fused = fuse_activations(frame(c.raw), frame(c.enhanced));
    ASSERT_TRUE(fused.has_value()) << fused.error();
    ASSERT_EQ(fused->notes.size(), 88u);
    EXPECT_NEAR(fused->notes[17], c.note, 1e-6f) << c.raw << " / " << c.enhanced;
    EXPECT_NEAR(fused->onsets[17], c.onset, 1e-6f) << c.raw << " / " << c.enhanced;
  }
}

// The two NaN cells differ: in the enhanced grid NaN falls back to raw, while in the raw grid it
// stays NaN. Cell 4 between them shows that the neighbours still fuse, as sqrt(0.3 * 0.9).
TEST(FuseActivations, NaNInTheEnhancedNoteGridKeepsTheRawValue) {
  auto enhanced = frame(0.9f);
  enhanced.notes[3] = kNaN;
  auto raw = frame(0.3f);
  raw.notes[5] = kNaN;
  auto fused = fuse_activations(std::move(raw), std::move(enhanced));
  ASSERT_TRUE(fused.has_value());
  EXPECT_EQ(fused->notes[3], 0.3f);
  EXPECT_TRUE(std::isnan(fused->notes[5]));
  EXPECT_NEAR(fused->notes[4], std::sqrt(0.27f), 1e-6f);
}

// 883 values are ten rows of 88 and 3 left over, so these grids pass the comparison of row counts
// and meet the later checks. In the fourth case the shorter lengths are 880 notes and 870 onsets,
// which no longer pair up.
TEST(FuseActivations, ShapeAndPairingErrors) {
  struct Case {
    pitch::BasicPitchOutput raw, enhanced;
    const char* error;  // empty: fuses
    std::size_t fused_values;
  };
  Case cases[] = {
      {grid(412 * 88, 412 * 88, 0.5f), grid(410 * 88, 410 * 88, 0.5f),
       "Basic Pitch raw/enhanced shapes differ: 412x88 vs 410x88", 0},
      {grid(0, 0, 0), grid(0, 0, 0), "", 0},
      // Ten frames each: the fused note grid takes the shorter 880 values.
      {grid(883, 880, 0.5f), grid(880, 880, 0.5f), "", 880},
      {grid(880, 880, 0.5f), grid(883, 870, 0.5f),
       "Basic Pitch activation fusion failed: Basic Pitch note/onset activation lengths differ: "
       "880 != 870",
       0},
      {grid(883, 883, 0.5f), grid(883, 883, 0.5f),
       "Basic Pitch activation fusion failed: Basic Pitch activations contain 883 values, which "
       "is not divisible by 88 pitch bins",
       0},
  };
  for (Case& c : cases) {
    auto fused = fuse_activations(std::move(c.raw), std::move(c.enhanced));
    if (*c.error == '\0') {
      ASSERT_TRUE(fused.has_value()) << fused.error();
      EXPECT_EQ(fused->notes.size(), c.fused_values);
      EXPECT_EQ(fused->onsets.size(), c.fused_values);
    } else {
      ASSERT_FALSE(fused.has_value());
      EXPECT_EQ(fused.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace grumbolt

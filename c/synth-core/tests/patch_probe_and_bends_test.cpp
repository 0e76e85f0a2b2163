/*
 * Checks two readers of plain input data: a probe that tells whether a patch uses contour
 * features, and a function that turns a grid of note activations into pitch bend points. The probe
 * is driven by node kinds and by parameter ids, in both value widths. The bend tests build grids
 * of 88 bins per frame, set a few cells, and compare the points with times from
 * model_frame_time_ms, so the frame clock has to hold for the rest to mean anything.
 */
#include <gtest/gtest.h>

#include <vector>

#include "synth/contour_probe.h"
#include "synth/pitch_bends.h"

namespace synth {
namespace {

TEST(ContourProbe, NodesAndParameters) {
  EXPECT_FALSE(uses_contour_semantics({}));
  const std::vector<ParameterAssignment<float>> none32;
  // One contour node is enough, even behind another node and without parameters.
  const std::vector<PatchNode> contour{{12, std::span(none32)},
                                       {kNodeKindContourEnvelope, std::span(none32)}};
  EXPECT_TRUE(uses_contour_semantics(contour));

  struct Case {
    std::uint32_t id;
    bool counts;
  };
  // Ids 174 to 184 count at both ends, while 173 and 185 fall just outside. The id sits in the
  // second entry of the second node, so a scan that stops early would miss it.
  for (const Case c :
       {Case{173, false}, Case{174, true}, Case{176, true}, Case{184, true}, Case{185, false}}) {
    const std::vector<ParameterAssignment<float>> narrow{{3, 0, 1.0f}, {c.id, 7, 0.5f}};
    const std::vector<ParameterAssignment<double>> wide{{3, 0, 1.0}, {c.id, 7, 0.5}};
    const std::vector<PatchNode> a{{12, std::span(none32)}, {5, std::span(narrow)}};
    const std::vector<PatchNode> b{{12, std::span(none32)}, {5, std::span(wide)}};
    EXPECT_EQ(uses_contour_semantics(a), c.counts) << c.id;
    EXPECT_EQ(uses_contour_semantics(b), c.counts) << c.id;
  }
}

TEST(PitchBends, FrameTimes) {
  EXPECT_EQ(model_frame_time_ms(0), 0u);
  EXPECT_EQ(model_frame_time_ms(1), 12u);
  // Frame times are not a fixed step: frame 0 to 1 takes 12 ms, but 171 to 172 takes 2 ms. The
  // loop below makes sure that time still never runs backwards.
  EXPECT_EQ(model_frame_time_ms(171), 1985u);
  EXPECT_EQ(model_frame_time_ms(172), 1987u);
  for (std::uint64_t f = 1; f < 5000; ++f)
    ASSERT_GE(model_frame_time_ms(f), model_frame_time_ms(f - 1)) << f;
}

std::vector<float> frames(int count) {
  return std::vector<float>(static_cast<std::size_t>(count) * 88, 0.0f);
}

TEST(PitchBends, WeightedOffsets) {
  const std::uint8_t pitch = 60;
  // Bin 0 is pitch 21, so pitch 60 has bin 39.
  const int d = pitch - 21;
  auto act = frames(10);
  // Equal weights at offsets 0 and 1 average to a bend of 0.5. In frame 4 the sole weight is at
  // offset -2, so the bend is -2.0.
  act[2 * 88 + d] = 0.5f;
  act[2 * 88 + d + 1] = 0.5f;
  act[4 * 88 + d - 2] = 0.9f;
  act[5 * 88 + d] = 0.05f;     // at the threshold: no point
  act[6 * 88 + d + 3] = 0.9f;  // outside the examined bins
  const auto points = note_pitch_bends(act, pitch, 0, 1000);
  const std::vector<PitchBendPoint> expected{{model_frame_time_ms(2), 0.5f},
                                             {model_frame_time_ms(4), -2.0f}};
  EXPECT_EQ(points, expected);
}

TEST(PitchBends, SpanSelectsFrames) {
  auto act = frames(20);
  // Bin 40 is pitch 61, active in all 20 frames. Both ends of the span are included, so frames 3
  // to 7 give five points.
  for (int f = 0; f < 20; ++f) act[f * 88 + 40] = 0.8f;
  const auto points = note_pitch_bends(act, 61, model_frame_time_ms(3), model_frame_time_ms(7));
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points.front().time_ms, model_frame_time_ms(3));
  EXPECT_EQ(points.back().time_ms, model_frame_time_ms(7));
  // A partial last frame is ignored.
  act.resize(act.size() + 40, 0.8f);
  EXPECT_EQ(note_pitch_bends(act, 61, 0, 100000).size(), 20u);
}

TEST(PitchBends, EdgesOfTheRange) {
  // At the ends of the grid the examined bins are cut off. Pitch 21 must see bin 0 but not bin 3,
  // and pitch 108 must see bin 87 but not bin 84, which leaves one point with no bend for each.
  auto act = frames(4);
  act[0] = 0.7f;        // bin 0
  act[3] = 0.7f;        // bin 3: beyond pitch 21's bins
  act[88 + 87] = 0.7f;  // bin 87
  act[88 + 84] = 0.7f;  // bin 84: beyond pitch 108's bins
  EXPECT_EQ(note_pitch_bends(act, 21, 0, 1000), (std::vector<PitchBendPoint>{{0, 0.0f}}));
  EXPECT_EQ(note_pitch_bends(act, 108, 0, 1000),
            (std::vector<PitchBendPoint>{{model_frame_time_ms(1), 0.0f}}));
  // Pitches outside 21 to 108 have no bin and give an empty result. The value is printed as int
  // because a uint8_t would be streamed as a character.
  for (std::uint8_t p : {std::uint8_t{20}, std::uint8_t{109}, std::uint8_t{255}}) {
    EXPECT_TRUE(note_pitch_bends(act, p, 0, 1000).empty()) << int(p);
  }
  EXPECT_TRUE(note_pitch_bends(act, 60, 500, 500).empty());
  EXPECT_TRUE(note_pitch_bends({}, 60, 0, 500).empty());
}

}  // namespace
}  // namespace synth

// The clip canvas pieces: contour thinning and breaks, note envelopes, warp
// handles, measured pitch medians and the drawn duration.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ludmark/service/render/contour.h"

namespace {

using ludmark::ContourFrame;
using ludmark::CurvePoint;

// Positions are k * hop in source frames, so with a hop of 16 the third frame sits at 32. All
// frames are voiced at one pitch, which leaves timing and thinning as the things a test can see.
std::vector<ContourFrame> voiced_frames(std::size_t count, std::uint64_t hop, float hz) {
  std::vector<ContourFrame> frames;
  for (std::size_t k = 0; k < count; ++k) frames.push_back({true, hz, k * hop});
  return frames;
}

TEST(ClipContourView, CurvesAreThinnedToAboutFourteenHundredPoints) {
  const resample::TimeMap map = resample::TimeMap::identity(3000 * 16);
  // The span map borrows the time map by address, so the time map has to outlive it. With offset
  // 0.0 and rate 16000, position p lands at p / 16000 seconds.
  const ludmark::VoiceSpanMap spans{&map, 0.0, 16000};
  EXPECT_EQ(ludmark::display_curve(voiced_frames(1000, 16, 440.0f), {}, spans, 440.0).size(),
            1000u);
  // Taking each second frame (0, 2, ... 2998) gives 1500 points; the last frame, 2999, is then
  // added so that the curve still ends where the voice does, hence 1501.
  const auto thinned = ludmark::display_curve(voiced_frames(3000, 16, 440.0f), {}, spans, 440.0);
  ASSERT_EQ(thinned.size(), 1501u);
  EXPECT_DOUBLE_EQ(thinned[1].time, 2.0 * 16 / 16000);
  EXPECT_DOUBLE_EQ(thinned.back().time, 2999.0 * 16 / 16000);
  EXPECT_EQ(thinned.back().voiced, 1u);
  EXPECT_FLOAT_EQ(thinned.back().midi, 69.0f);
}

TEST(ClipContourView, RemovedRegionsAreUnvoicedAndGapsBreakTheCurve) {
  // Source [100, 200) plays over no render frames; a held source frame at 300.
  auto map = resample::TimeMap::from_points(
      {{0, 0}, {100, 100}, {200, 100}, {300, 200}, {300, 250}, {400, 350}});
  ASSERT_TRUE(map);
  const ludmark::VoiceSpanMap spans{&*map, 1.0, 100};
  const std::vector<ContourFrame> frames{{true, 440.0f, 0},
                                         {true, 440.0f, 50},
                                         {true, 440.0f, 150},
                                         {true, 440.0f, 250},
                                         {true, 440.0f, 350}};
  const std::vector<ludmark::FrameRange> removed{{50, 60}};
  const auto points = ludmark::display_curve(frames, removed, spans, 440.0);
  struct Expected {
    std::uint32_t voiced;
    double time;
  };
  // Source 250 plays at render 150, so at 1.0 + 150 / 100 = 2.5 s, and source 350 at render 300,
  // so at 4.0 s. Source 150 has no render time and yields no point. Each break is an unvoiced
  // point 0.0001 s after the previous one, which keeps the two sides from being joined.
  const std::vector<Expected> expected{{1, 1.0},    {0, 1.5},   // removed: unvoiced
                                       {0, 1.5001}, {1, 2.5},   // the gap of the unplayed frame
                                       {0, 2.5001}, {1, 4.0}};  // the held frame between
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(points[i].voiced, expected[i].voiced) << i;
    EXPECT_NEAR(points[i].time, expected[i].time, 1e-9) << i;
    EXPECT_EQ(points[i].presence, static_cast<float>(expected[i].voiced)) << i;
  }
}

TEST(ClipContourView, EnvelopeFollowsLevelsAndFallsBackToDefaults) {
  const ludmark::LevelFrames levels{400, {{0.2f, 0.4f}, {0.2f, 0.8f}, {0.1f, 0.2f}, {0.0f, 0.0f}}};
  // A reference level of 0 cannot scale anything, so the shape is a flat 0.45 over its 24 points,
  // whatever the levels hold.
  const auto flat = ludmark::note_envelope(0, 300, 0.5f, levels, 0.0f);
  ASSERT_EQ(flat.shape.size(), 24u);
  for (float v : flat.shape) EXPECT_EQ(v, 0.45f);

  // The second value of a level pair is divided by the reference: 0.4 / 0.8 = 0.5 at the front and
  // 0.2 / 0.8 = 0.25 at the back, which comes from the third pair.
  const auto measured = ludmark::note_envelope(0, 300, 0.5f, levels, 0.8f);
  EXPECT_FLOAT_EQ(measured.shape.front(), 0.5f);
  EXPECT_FLOAT_EQ(measured.shape.back(), 0.25f);
  EXPECT_GE(measured.overall, 0.1f);
  EXPECT_LE(measured.overall, 1.0f);

  // The range starts after the levels end, so a default four-point shape is used: fractions 0.6,
  // 1, 0.85 and 0.6 of the overall 0.95.
  const auto beyond = ludmark::note_envelope(500, 600, 2.0f, levels, 0.8f);
  EXPECT_EQ(beyond.overall, 0.95f);
  EXPECT_EQ(beyond.shape, (std::vector<float>{0.6f * 0.95f, 0.95f, 0.85f * 0.95f, 0.6f * 0.95f}));
}

TEST(ClipContourView, MeasuredPitchUsesEveryFrameWhenTheCoreIsSmall) {
  const std::vector<ContourFrame> two{
      {true, 440.0f, 10}, {true, 466.16376f, 20}, {false, 0.0f, 30}};
  // The two voiced frames are MIDI 69 and 70. With an even count the upper middle value is taken,
  // not the mean 69.5, and the unvoiced frame does not count.
  EXPECT_NEAR(*ludmark::measured_pitch(two, 10, 40, 440.0), 70.0f, 1e-4f);
  const std::vector<ContourFrame> core{{true, 880.0f, 0},
                                       {true, 440.0f, 5},
                                       {true, 440.0f, 6},
                                       {true, 440.0f, 7},
                                       {true, 880.0f, 9}};
  EXPECT_FLOAT_EQ(*ludmark::measured_pitch(core, 0, 10, 440.0), 69.0f);
  EXPECT_FALSE(ludmark::measured_pitch(two, 100, 200, 440.0));
  // Sorted, the offsets are -10, 5, 20, 30; the upper middle value is 20, where a mean of the
  // middle two would be 12.5.
  const std::vector<pitch::DrawnPoint> points{{0, 30.0f}, {5, -10.0f}, {9, 20.0f}, {12, 5.0f}};
  EXPECT_EQ(ludmark::median_offset(points), 20.0f);
}

TEST(ClipContourView, HandlesAndDuration) {
  const std::vector<resample::WarpMarker> markers{{0, 0}, {100, 200}, {300, 400}, {500, 600}};
  // The first and last markers get no handle, and number is the index in the marker list. Source
  // 100 becomes 2.0 + 100 / 100 = 3.0 s and render 400 becomes 6.0 s.
  const auto handles = ludmark::warp_handles(markers, 100, 2.0);
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0].number, 1u);
  EXPECT_DOUBLE_EQ(handles[0].source_seconds, 3.0);
  EXPECT_DOUBLE_EQ(handles[1].render_seconds, 6.0);
  EXPECT_TRUE(ludmark::warp_handles(std::span(markers).first(2), 100, 0.0).empty());
  // An empty clip still gets a quarter of a second, so the view has a width that is not zero.
  EXPECT_EQ(ludmark::clip_view_duration(0, 48000), 0.25);
  EXPECT_EQ(ludmark::clip_view_duration(96000, 48000), 2.0);
}

}  // namespace

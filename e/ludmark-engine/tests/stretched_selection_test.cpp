// The corrected lead contour as a clip's time map renders it: what the map never
// plays carries no pitch, whatever the correction made of it, and the clip's own
// notes choose the targets.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ludmark/service/render/contour.h"
#include "one_take.h"

namespace {

using ludmark::testing::hz;
using ludmark::testing::midi_hz;

constexpr std::uint64_t kHop = ludmark::testing::kTakeHop;
constexpr std::uint64_t kFrames = 300;

float midi_of(float f) {
  return static_cast<float>(69.0 + 12.0 * std::log2(f / 440.0));
}

// Sung at MIDI 56.6 throughout, one note over frames 20..280, C major rules and a
// full centre pull: corrected, it sits on A (57).
struct Fixture {
  ludmark::Project project = *ludmark::Project::create("song", 48000);
  ludmark::AnalysisResult analysis;
  ludmark::TrackId track{base::Uuid{1, 1}};
  pcm::CancelToken cancel;

  Fixture() {
    const ludmark::AudioAsset asset =
        ludmark::testing::add_one_take(project, track, kFrames * kHop);
    project.tuning.rules =
        harmony::TargetRules::for_scale(harmony::Scale{0, harmony::ScaleKind::Major});
    project.correction.center = 1.0f;

    ludmark::testing::begin_take_analysis(analysis, asset);
    for (std::uint64_t k = 0; k < kFrames; ++k) {
      analysis.pitch.frames.push_back(ludmark::testing::voiced_frame(k, 56.6));
    }
    analysis.notes = {
        48000,
        asset.source_frames,
        {{pitch::NoteId{1}, {20 * kHop, 280 * kHop}, hz(midi_hz(56.6)), 0.9f, {}, {}}},
        2};
  }
  ludmark::Clip& clip() { return project.tracks[0].clips[0]; }
  std::expected<ludmark::ContourView, ludmark::EngineError> render() {
    auto context = project.resolve_clip(track, clip().id);
    EXPECT_TRUE(context);
    return ludmark::render_stretched_selection(project, clip(), analysis, *context, cancel);
  }
};

resample::TimeMap map_of(std::vector<resample::WarpMarker> markers) {
  return *resample::TimeMap::from_points(std::move(markers));
}

TEST(StretchedSelection, WhatTheMapNeverPlaysHasNoPitch) {
  const std::uint64_t h = kHop;
  struct Case {
    const char* name;
    resample::TimeMap map;
    std::uint64_t silent_from, silent_to;  // pitch frames left without pitch
  };
  const Case cases[] = {
      {"identity", resample::TimeMap::identity(kFrames * h), 0, 0},
      {"squeezed to a quarter", map_of({{0, 0}, {100 * h, 25 * h}, {kFrames * h, 225 * h}}), 0, 0},
      {"cut", map_of({{0, 0}, {100 * h, 100 * h}, {160 * h, 100 * h}, {kFrames * h, 240 * h}}), 100,
       160},
      {"ending early", map_of({{0, 0}, {200 * h, 200 * h}}), 200, kFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.clip().time_map = c.map;
    auto contour = f.render();
    ASSERT_TRUE(contour) << contour.error().text();
    ASSERT_EQ(contour->frames.size(), kFrames);
    for (std::uint64_t k = 0; k < kFrames; ++k) {
      const ludmark::ContourFrame& frame = contour->frames[k];
      EXPECT_EQ(frame.source_frame, k * h);
      if (k >= c.silent_from && k < c.silent_to) {
        EXPECT_FALSE(frame.voiced) << k;
        continue;
      }
      ASSERT_TRUE(frame.voiced) << k;
      // Corrected inside the note, as sung outside it.
      if (k >= 30 && k < 270) {
        EXPECT_NEAR(midi_of(frame.pitch_hz), 57.0f, 0.02f) << k;
      } else if (k < 20 || k >= 280) {
        EXPECT_NEAR(midi_of(frame.pitch_hz), 56.6f, 1e-3f) << k;
      }
    }
  }
}

// The clip's own notes choose the targets: without them nothing would be pulled.
TEST(StretchedSelection, TheClipsOwnNotesWin) {
  Fixture f;
  f.clip().notes = f.analysis.notes;
  f.analysis.notes.notes.clear();
  auto contour = f.render();
  ASSERT_TRUE(contour) << contour.error().text();
  EXPECT_NEAR(midi_of(contour->frames[150].pitch_hz), 57.0f, 0.02f);

  f.clip().notes.reset();
  auto bare = f.render();
  ASSERT_TRUE(bare) << bare.error().text();
  EXPECT_NEAR(midi_of(bare->frames[150].pitch_hz), 56.6f, 1e-3f);
}

TEST(StretchedSelection, ACancelledRenderFails) {
  Fixture f;
  f.cancel.cancel();
  auto contour = f.render();
  ASSERT_FALSE(contour);
  EXPECT_EQ(contour.error().kind(), ludmark::EngineError::Kind::Cancelled);
}

}  // namespace

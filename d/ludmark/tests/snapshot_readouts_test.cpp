// What the toolbar and the scale group read from the snapshot: the detected key (the
// accepted one, else the first candidate), the meter levels and the waveform overview.

#include <gtest/gtest.h>

#include "state/editor_snapshot.h"

namespace ludmark::editor {
namespace {

ProcessorView view_with_key(std::optional<tonality::melody::KeyCandidate> accepted) {
  auto clip = std::make_shared<ClipView>();
  clip->key.candidates = {{4, tonality::KeyMode::Minor, 0.9f}, {7, tonality::KeyMode::Major, 0.5f}};
  clip->key.key = accepted;
  clip->key.confidence = 0.42f;
  ProcessorView view;
  view.engine.emplace();
  view.engine->contour = clip;
  view.engine->overview = std::make_shared<const std::vector<float>>(420, 0.25f);
  view.output_peak_left = 0.3f;
  view.output_peak_right = 0.6f;
  view.capture_level = 0.8f;
  return view;
}

TEST(SnapshotReadouts, TheDetectedKeyIsTheAcceptedOneElseTheFirstCandidate) {
  const EditorSnapshot accepted = build_snapshot(
      view_with_key(tonality::melody::KeyCandidate{9, tonality::KeyMode::Major, 1.0f}));
  EXPECT_EQ(detected_key(accepted), (DetectedKey{0.42f, 9, 0}));
  const EditorSnapshot candidate = build_snapshot(view_with_key(std::nullopt));
  EXPECT_EQ(detected_key(candidate), (DetectedKey{0.42f, 4, 1}));
  EXPECT_EQ(detected_key(build_snapshot(ProcessorView{})), std::nullopt);
}

TEST(SnapshotReadouts, LevelsAndOverviewReachTheSnapshot) {
  const EditorSnapshot s = build_snapshot(view_with_key(std::nullopt));
  EXPECT_EQ(s.output_left, 0.3f);
  EXPECT_EQ(s.output_right, 0.6f);
  EXPECT_EQ(s.capture.level, 0.8f);
  ASSERT_NE(s.overview, nullptr);
  EXPECT_EQ(s.overview->size(), 420u);
}

}  // namespace
}  // namespace ludmark::editor

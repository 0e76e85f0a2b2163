// The status line's texts for jobs, the current note, the scale and the right-hand
// figures, and the bar as drawn.

#include "views/workspace/status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "state/editor_snapshot.h"
#include "views/shell/editor_catalog.h"
#include "views/view_frame.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

struct Status {
  EditorSnapshot s;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  Status() { s.sample_rate = 44100; }
};

TEST(StatusLine, AnIdleProjectWithoutScaleOrAnalysisIsReady) {
  Status x;
  const StatusTexts t = status_texts(x.s, x.v);
  EXPECT_EQ(t.left, "Ready");
  EXPECT_EQ(t.right, "SwiftF0 \u00B7 44.1 kHz \u00B7 0 notes \u00B7 100%");
  // The detector that made the analysis, not the one chosen: YIN stands in when
  // the neural one cannot run.
  x.s.detector = 0;
  x.s.detector_ran = 1;
  // The zoom is shown within 100% and 2400%: 0.5 would be 50% and reads 100%, and 30 would be
  // 3000% and reads 2400%.
  x.v.time_view.zoom = 0.5;
  EXPECT_EQ(status_texts(x.s, x.v).right, "Vocal YIN \u00B7 44.1 kHz \u00B7 0 notes \u00B7 100%");
  x.v.time_view.zoom = 30.0;
  EXPECT_EQ(status_texts(x.s, x.v).right, "Vocal YIN \u00B7 44.1 kHz \u00B7 0 notes \u00B7 2400%");
}

TEST(StatusLine, TheDetectorNamedIsTheOneThatRanElseTheOneTheNextAnalysisRuns) {
  struct Case {
    const char* name;
    bool next_neural;                       // the neural runtime and model are at hand
    // Empty means that no analysis is loaded, and then next_neural decides the name; otherwise
    // this value does and next_neural is ignored.
    std::optional<bool> analyzed_with_yin;  // an analysis is loaded
    const char* detector;
  };
  const Case cases[] = {
      {"no analysis, no model: YIN runs next", false, std::nullopt, "Vocal YIN"},
      {"no analysis, model and runtime at hand", true, std::nullopt, "SwiftF0"},
      {"an analysis by YIN, though a model came since", true, true, "Vocal YIN"},
      {"a neural analysis, though the model went since", false, false, "SwiftF0"},
  };
  for (const Case& c : cases) {
    // The view passes through build_snapshot, so this also covers how the detector gets from the
    // processor's state into the snapshot.
    ProcessorView view;
    view.sample_rate = 44100;
    view.next_analysis_neural = c.next_neural;
    if (c.analyzed_with_yin) {
      view.engine.emplace();
      view.engine->analyzed_with_yin = *c.analyzed_with_yin;
    }
    const std::string right =
        status_texts(build_snapshot(view), WorkspaceViewState::initial(Language::English)).right;
    EXPECT_TRUE(right.starts_with(std::string(c.detector) + " \u00B7 44.1 kHz"))
        << c.name << ": " << right;
  }
}

TEST(StatusLine, AJobShowsItsTextAndItsProgressInTheLanguagesPercent) {
  struct Case {
    Language language;
    float progress;
    const char* left;
  };
  const Case cases[] = {
      {Language::English, 0.0005f, "Analyzing vocal pitch\u2026"},
      {Language::English, 0.42f, "Analyzing vocal pitch\u2026 \u00B7 42%"},
      {Language::German, 0.42f, nullptr},  // the German text, then "42\u00A0%"
  };
  for (const Case& c : cases) {
    Status x;
    x.v.language = c.language;
    x.s.busy = 2;
    x.s.fraction = c.progress;
    const std::string left = status_texts(x.s, x.v).left;
    // The German case has no full string to compare, so its start is checked against the catalogue
    // and its end against the percent form.
    if (c.left) {
      EXPECT_EQ(left, c.left);
    } else {
      EXPECT_TRUE(left.ends_with(" \u00B7 42\u00A0%")) << left;
      EXPECT_TRUE(left.starts_with(editor_text(Language::German, "status.analyzing"))) << left;
    }
  }
}

TEST(StatusLine, ARunningTakeShowsTheCaptureTextNotTheDemoText) {
  Status x;
  // No job is running here, so the text has to come from the capture flag and the snapshot's
  // status.
  x.s.busy = 0;
  x.s.capture_running = true;
  x.s.status = "Capturing vocal track\u2026 press Stop when done";
  testing::ViewFrame f({900, 40});
  for (int i = 0; i < 3; ++i) f.frame([&](ui::Ui& ui) { status_line(ui, x.s, x.v); });
  EXPECT_EQ(testing::texts_reading(f, "Capturing vocal track\u2026 press Stop when done"), 1u);
  EXPECT_EQ(testing::texts_reading(f, editor_text(Language::English, "status.loading_demo")), 0u);
}

// Pitch 69.25 is a quarter semitone above A4, hence +25 cents and 440 * 2^(0.25 / 12) = 446.4 Hz.
// The length 1.2504 - 1.0 s rounds to 250 ms. Gain is held between -24 and +12 dB, so -30 and 20
// show as the limits. French is set to show that the decimal point and the signs do not follow the
// language.
TEST(StatusLine, TheCurrentNoteReadsWithASCIISignsAndClampedGain) {
  struct Case {
    float gain_override;
    const char* gain;
  };
  const Case cases[] = {{-30.0f, "-24.0 dB"}, {20.0f, "+12.0 dB"}};
  for (const Case& c : cases) {
    Status x;
    x.v.language = Language::French;
    NoteDisplay n = testing::note(5, 69.25f);
    n.start = 1.0;
    n.end = 1.2504;
    n.gain_override = c.gain_override;
    // -1.25 lies exactly between two tenths and is shown as -1.2.
    n.formant_shown = -1.25f;
    testing::add_notes(x.s, {n});
    x.v.current_note = 5;
    EXPECT_EQ(status_texts(x.s, x.v).left,
              std::string("A4 +25\u00A2 \u00B7 446.4 Hz \u00B7 250 ms \u00B7 ") + c.gain +
                  " \u00B7 -1.2 st");
  }
}

TEST(StatusLine, TheScaleTextNamesTheLockAndTheDetectedKey) {
  Status x;
  x.v.current_note = 77;  // not in the analysis: the scale text shows
  testing::add_notes(x.s, {testing::note(1)});
  // The key is taken from the candidates while analysis.key is not set: 0.871 becomes 87%, 9 is A
  // and 1 is minor.
  x.s.analysis.key_candidates = {DetectedKey{0.871f, 9, 1}};
  EXPECT_EQ(status_texts(x.s, x.v).left, "Chromatic \u00B7 Detected Key: A Minor (87%)");
  EditorSnapshot locked =
      testing::snapshot_with_project(harmony::Scale{2, harmony::ScaleKind::Dorian, 0});
  locked.sample_rate = 44100;
  EXPECT_EQ(status_texts(locked, x.v).left, "Scale Lock: D Dorian");
  // A confidence of 1.5 is held at 100%. Before this key was set, the text ended after the scale's
  // name.
  locked.analysis.key = DetectedKey{1.5f, 2, 0};
  EXPECT_EQ(status_texts(locked, x.v).left,
            "Scale Lock: D Dorian \u00B7 Detected Key: D Major (100%)");
}

TEST(StatusLine, TheBarDrawsBothTexts) {
  Status x;
  testing::ViewFrame f({700, 120});
  // Three frames are built before the texts and pixels are read.
  for (int i = 0; i < 3; ++i) f.frame([&](ui::Ui& ui) { status_line(ui, x.s, x.v); });
  EXPECT_EQ(testing::texts_reading(f, "Ready"), 1u);
  EXPECT_EQ(testing::texts_reading(f, "SwiftF0 \u00B7 44.1 kHz \u00B7 0 notes \u00B7 100%"), 1u);
  const auto px = f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-status-line.png"));
  // The left text leaves ink at the bar's left end.
  EXPECT_GT(testing::inked(px, ui::Rect{{8, 94}, {80, 118}}, f.theme.background), 10u);
}

}  // namespace
}  // namespace ludmark::editor

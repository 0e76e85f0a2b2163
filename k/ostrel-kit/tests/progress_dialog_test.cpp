/*
 * Checks the fill width as a plain function, then drives the progress dialog frame by frame and
 * reads its texts back. A scene keeps one dialog across frames, and a test changes its fields
 * between them as a caller would. Keys are queued before a frame and answered by that frame's
 * return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ostrel/dialogs/progress.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

// On 300 points, 0.001 would be 0.3 points and draws nothing, while 0.01 would be 3 and is raised
// to 8. NaN counts as not started.
TEST(ProgressFill, AtLeastEightPointsOnceStartedAndNeverPastTheBar) {
  const std::pair<float, float> cases[] = {{0.0f, 0.0f},   {0.001f, 0.0f}, {0.01f, 8.0f},
                                           {0.5f, 150.0f}, {1.0f, 300.0f}, {NAN, 0.0f}};
  for (const auto& [fraction, width] : cases)
    EXPECT_EQ(progress_fill_width(fraction, 300.0f), width) << fraction;
}

struct ProgressScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  ProgressDialog d;
  bool asked = false;
  // Motion is off unless asked for, so a changed figure is on screen in the very next frame.
  explicit ProgressScene(bool motion = false) {
    k.settings.reduced_motion = !motion;
    d.id = ui::Id::from("export");
    d.title = "Exporting";
  }
  bool frame() {
    k.step([&](ui::Ui& ui) { asked = d.show(ui.ctx()); });
    return asked;
  }
  bool shows(std::string_view text) { return k.texts_shown(text) > 0; }
  bool shows_percentage() {
    for (const auto& s : k.shapes_of<ui::TextShape>())
      if (!s.galley->text.empty() && s.galley->text.back() == '%') return true;
    return false;
  }
};

TEST(ProgressDialog, StatusFigureAndElapsedTime) {
  ProgressScene s;
  // A status of blanks only counts as missing and gets the default text.
  s.d.status = "   ";
  s.d.progress = NAN;
  s.d.elapsed_seconds = 42.4f;
  s.frame();
  s.frame();
  EXPECT_TRUE(s.shows("Working…"));
  EXPECT_TRUE(s.shows("0%"));
  EXPECT_TRUE(s.shows("42s"));
  // Without a progress value the dialog shows no figure at all, rather than 0%.
  s.d.progress.reset();
  s.frame();
  EXPECT_FALSE(s.shows_percentage());
  s.d.progress = 7.0f;  // clamped
  s.frame();
  EXPECT_TRUE(s.shows("100%"));
}

TEST(ProgressDialog, TheFigureGlidesWithMotionAndJumpsWithout) {
  for (const bool motion : {true, false}) {
    ProgressScene s(motion);
    s.d.progress = 0.2f;
    s.frame();
    s.frame();
    s.d.progress = 0.9f;
    s.frame();
    EXPECT_EQ(s.shows("90%"), !motion) << motion;
    if (motion) { EXPECT_FALSE(s.shows("20%")); }  // on its way
  }
}

TEST(ProgressDialog, EscapeAsksToCancelOnlyWhenCancellableAndOnce) {
  ProgressScene s;
  s.frame();
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  // The dialog is not cancellable yet, so the key is spent without a request.
  EXPECT_FALSE(s.frame());
  EXPECT_FALSE(s.shows("Cancel"));  // no footer

  s.d.cancellable = true;
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  EXPECT_TRUE(s.frame());
  EXPECT_FALSE(s.frame());
  // Once cancelling is set, a further Escape asks for nothing and the status text changes instead.
  s.d.cancelling = true;
  s.k.h.key_press(ui::Key::escape);
  EXPECT_FALSE(s.frame());
  EXPECT_TRUE(s.shows("Cancelling…"));
}

}  // namespace
}  // namespace ostrel

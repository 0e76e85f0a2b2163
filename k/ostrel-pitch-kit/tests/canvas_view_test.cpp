// The canvas axes: the time window, its zoom and scroll limits, row zoom, fitting the
// view to notes, the layout mapping, and the frame's vertical placement and size floors.

#include "ostrel/pitch/canvas/canvas_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = pitch;
  n.detected_pitch = pitch;
  n.level = 0.6f;
  return n;
}

TEST(TimeView, VisibleRangeKeepsTheWindowInsideTheTake) {
  struct Case {
    double total, zoom, start, want_start, want_window;
  } cases[] = {
      {0.0, 1.0, 0.0, 0.0, 0.5},     // no take: half a second at 0
      {2.0, 24.0, 0.0, 0.0, 0.25},   // the 0.25 s floor beats 2 / 24
      {10.0, 2.0, 9.0, 5.0, 5.0},    // beyond the end: total - window
      {10.0, 2.0, -3.0, 0.0, 5.0},   // negative: 0
      {10.0, 2.0, kNaN, 0.0, 5.0},   // not finite: 0
      {10.0, kNaN, 1.0, 1.0, 0.25},  // a non-finite zoom gives the least window
  };
  for (const Case& c : cases) {
    // The view is const here: limits are applied to the returned range and not written back, so
    // the stored start and zoom may lie outside them.
    const TimeView v{c.zoom, c.start};
    const TimeView::Range r = v.visible_range(c.total);
    EXPECT_DOUBLE_EQ(r.start, c.want_start) << c.total << " " << c.zoom << " " << c.start;
    EXPECT_DOUBLE_EQ(r.window, c.want_window) << c.total << " " << c.zoom << " " << c.start;
  }
}

TEST(TimeView, ZoomAboutKeepsTheAnchorTime) {
  TimeView v;
  v.zoom_about(10.0, 2.0, 0.5);
  EXPECT_DOUBLE_EQ(v.zoom, 2.0);
  EXPECT_DOUBLE_EQ(v.visible_range(10.0).window, 5.0);
  // The anchor is a fraction of the window. Half of 10 s is 5 s; with the window down to 5 s, the
  // start must be 5 - 2.5 = 2.5 to keep that time in the middle.
  EXPECT_DOUBLE_EQ(v.start, 2.5);
  v.zoom_about(10.0, 100.0, 0.0);  // clamped to 24, left edge stays
  EXPECT_DOUBLE_EQ(v.zoom, 24.0);
  EXPECT_DOUBLE_EQ(v.start, 2.5);
  v.zoom_about(10.0, kNaN, 0.5);  // nothing sensible to do: the zoom stays
  EXPECT_DOUBLE_EQ(v.zoom, 24.0);
}

TEST(TimeView, ScrollFractionRoundTrips) {
  TimeView v{2.0, 0.0};
  v.set_scroll_fraction(10.0, 0.5);
  // At zoom 2 the window is 5 s, leaving 5 s to scroll, so half of it is 2.5. Fractions below 0
  // are held at 0.
  EXPECT_DOUBLE_EQ(v.start, 2.5);
  const TimeView::Fraction f = v.scroll_fraction(10.0);
  EXPECT_FLOAT_EQ(f.fraction, 0.5f);
  EXPECT_DOUBLE_EQ(f.scrollable, 5.0);
  v.set_scroll_fraction(10.0, -1.0);
  EXPECT_DOUBLE_EQ(v.start, 0.0);
  // At zoom 1 the scrollable length is 0, and the fraction is then 0 and not the result of a
  // division by it.
  EXPECT_FLOAT_EQ(TimeView{}.scroll_fraction(10.0).fraction, 0.0f);  // nothing to scroll
}

TEST(CanvasView, ZoomRowsClampsAndKeepsTheAnchor) {
  CanvasView v;
  EXPECT_FLOAT_EQ(v.zoom_rows(2.0f, 100.0f), 44.0f);
  EXPECT_TRUE(v.scroll_pending);
  // The row under the anchor at y 100 must stay there. Content position 100 becomes 200 when rows
  // double, so the offset requested is 200 - 100 = 100.
  EXPECT_FLOAT_EQ(v.scroll_request, (0.0f + 100.0f) / 22.0f * 44.0f - 100.0f);
  v = CanvasView{};
  v.row_height = 30.0f;
  // Doubling 30 would give 60; 44 is the tallest row.
  EXPECT_FLOAT_EQ(v.zoom_rows(2.0f, 0.0f), 44.0f);
  v = CanvasView{};
  v.zoom_rows(1.00001f, 50.0f);  // less than 0.001 points: nothing changes
  EXPECT_FALSE(v.scroll_pending);
  EXPECT_FLOAT_EQ(v.row_height, 22.0f);
}

TEST(CanvasView, FitNotesFramesTheSelectionOrResets) {
  CanvasView v;
  const std::vector<CanvasNote> notes = {note(1, 1.0, 1.5, 60.0f), note(2, 6.0, 7.0, 72.0f)};
  // Note 2 is ignored because only note 1 is selected. A margin of 0.25 s on each side of 1.0 to
  // 1.5 makes a 1 s window starting at 0.75, hence zoom 10.
  v.fit_notes(notes, {1}, 10.0);
  EXPECT_DOUBLE_EQ(v.time.zoom, 10.0);
  EXPECT_DOUBLE_EQ(v.time.start, 0.75);
  EXPECT_TRUE(v.centre_pending);
  EXPECT_FLOAT_EQ(v.centre_pitch, 60.0f);

  // These leftovers of an earlier view must be gone after fitting nothing, a pending scroll
  // included, or it would move the fresh view.
  v.row_height = 40.0f;
  v.centred = true;
  v.scroll_pending = true;
  v.fit_notes({}, {}, 10.0);
  EXPECT_DOUBLE_EQ(v.time.zoom, 1.0);
  EXPECT_DOUBLE_EQ(v.time.start, 0.0);
  EXPECT_FLOAT_EQ(v.row_height, 22.0f);
  EXPECT_FALSE(v.centred);
  EXPECT_FALSE(v.scroll_pending);
}

TEST(CanvasLayout, MapsTimeAndPitchAndKeepsTheKeyColumn) {
  // 73 rows of 22 make the 1,606 height. Time 4.5 is half of the window from 2 to 7, so x is 64 +
  // 250, and the centre of the top row is y 11.
  const CanvasLayout l = CanvasLayout::over({{0, 0}, {578, 1606}}, 2.0, 5.0, 22.0f);
  EXPECT_FLOAT_EQ(l.key.max.x, 64.0f);
  EXPECT_FLOAT_EQ(l.notes.max.x, 564.0f);
  EXPECT_FLOAT_EQ(l.x_of(2.0), 64.0f);
  EXPECT_FLOAT_EQ(l.x_of(4.5), 314.0f);
  EXPECT_FLOAT_EQ(l.y_of(96.0f), 11.0f);
  EXPECT_FLOAT_EQ(pitch_at_y(l, 11.0f), 96.0f);
  // Points above or below the rows give the nearest end pitch, 96 or 24, never one outside the
  // keyboard.
  EXPECT_FLOAT_EQ(pitch_at_y(l, -100.0f), 96.0f);
  EXPECT_FLOAT_EQ(pitch_at_y(l, 5000.0f), 24.0f);
  // The smallest canvas still has a 64-point key column (its note width is at least 140).
  EXPECT_FLOAT_EQ(CanvasLayout::over({{0, 0}, {140, 100}}, 0, 1, 22).key.width(), 64.0f);
}

// Starts without notes and without having run a frame, so a test can set up material before the
// canvas first sees it.
struct FrameRig {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  CanvasInput input;
  CanvasView view;
  CanvasResponse out;
  FrameRig() {
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 10.0;
  }
  void frame() {
    f.step([&](ui::Ui& ui) { out = PitchCanvas::show(input, ui, view); });
  }
};

TEST(PitchCanvas, FirstFramesFitTheRowsToTheNotes) {
  FrameRig r;
  r.input.notes = {note(1, 1.0, 2.0, 60.0f), note(2, 2.0, 3.0, 67.0f)};
  r.frame();
  // A second frame is needed because the offset chosen while showing the canvas is read back after
  // it has been applied.
  r.frame();
  const float m = r.view.viewport_height;
  EXPECT_FLOAT_EQ(r.view.row_height, std::clamp(m / 10.5f, 20.0f, 30.0f));
  EXPECT_TRUE(r.view.centred);
  const float row = r.view.row_height;
  // 63.5 is midway between 60 and 67. Its centre lies 33 rows down, and taking off half the
  // viewport puts it in the middle.
  const float want = (96.0f - 63.5f + 0.5f) * row - 0.5f * m;
  EXPECT_NEAR(r.view.scroll_offset, want, 0.5f);
  EXPECT_FLOAT_EQ(r.out.key_column_width, 64.0f);
  EXPECT_DOUBLE_EQ(r.out.visible_start, 0.0);
  EXPECT_DOUBLE_EQ(r.out.visible_end, 10.0);
}

TEST(PitchCanvas, WithoutMaterialNoOffsetIsImposed) {
  FrameRig r;
  r.frame();
  r.frame();
  // Not being centred is kept as state, and the row height stays at its default of 22.
  EXPECT_FALSE(r.view.centred);
  EXPECT_FLOAT_EQ(r.view.scroll_offset, 0.0f);
  EXPECT_FLOAT_EQ(r.view.row_height, 22.0f);
}

TEST(PitchCanvas, TinyAreasAreFloored) {
  FrameRig r;
  r.f.step([&](ui::Ui& ui) {
    // A child of 10 by 10 points forces both floors: the viewport takes 120 in height, and the
    // width is treated as 180.
    ui::Ui tiny = ui.child({{0, 0}, {10, 10}}, ui::Layout::top_down());
    r.out = PitchCanvas::show(r.input, tiny, r.view);
  });
  EXPECT_FLOAT_EQ(r.view.viewport_height, 120.0f);
  const auto widget = r.f.h.widget(r.input.base_id.with("grid"));
  ASSERT_TRUE(widget);
  EXPECT_FLOAT_EQ(widget->rect.width(), 167.0f);  // 180 - 13
}

TEST(PitchCanvas, CentringRequestScrollsToThePitch) {
  FrameRig r;
  r.input.notes = {note(1, 1.0, 2.0, 48.0f)};
  // This first frame centres on the only note, pitch 48. The request that follows has to override
  // that, and is cleared once served.
  r.frame();
  r.view.centre_pending = true;
  r.view.centre_pitch = 80.0f;
  r.frame();
  r.frame();
  EXPECT_FALSE(r.view.centre_pending);
  // Pitch 80 is 16.5 rows down. With rows of at least 20 that is 330 points, more than half of the
  // 500-point frame, so the offset is not cut at 0.
  const float want = (96.0f - 80.0f + 0.5f) * r.view.row_height - 0.5f * r.view.viewport_height;
  EXPECT_NEAR(r.view.scroll_offset, want, 0.5f);
}

}  // namespace
}  // namespace ostrel::pitch

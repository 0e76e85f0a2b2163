// Pitch curves as painted shapes: segmenting by gaps and jumps, bridges on the corrected
// curve only, the pitch limits, the drag previews of pitch and fine drags, and the
// walk that draws only the visible part.

#include "ostrel/pitch/canvas/pitch_curves.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// 10 s on a 500-point note area (50 points a second), rows 20 high.
CanvasLayout layout() {
  const float top = 250.0f - (96.0f - 60.0f + 0.5f) * 20.0f;
  return CanvasLayout::over({{0, top}, {578, top + 73.0f * 20.0f}}, 0.0, 10.0, 20.0f);
}

struct Curves {
  std::vector<ui::PathShape> main;     // the main strokes
  std::vector<ui::PathShape> outline;  // the strokes under them
  std::vector<ui::PathShape> bridges;
};

Curves paint(const std::function<void(const ui::Painter&, const Theme&)>& draw) {
  testing::CanvasFrame f;
  const Theme theme = f.theme();
  f.step([&](ui::Ui& ui) { draw(ui.painter().with_clip_rect({{0, 0}, {800, 500}}), theme); });
  Curves c;
  const CurveStyle corrected = corrected_curve_style(true);
  for (const auto& p : f.shapes_of<ui::PathShape>()) {
    if (p.stroke == *corrected.bridge)
      c.bridges.push_back(p);
    else if (p.stroke == *corrected.outline)
      c.outline.push_back(p);
    else
      c.main.push_back(p);
  }
  return c;
}

std::vector<PitchFrame> run(double from, double to, double step, float pitch) {
  std::vector<PitchFrame> out;
  for (double t = from; t <= to + 1e-9; t += step) out.push_back({true, pitch, t});
  return out;
}

std::vector<PitchFrame> join(std::vector<PitchFrame> a, const std::vector<PitchFrame>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Curves both(const std::vector<PitchFrame>& detected, const std::vector<PitchFrame>& corrected) {
  return paint([&](const ui::Painter& p, const Theme& t) {
    CurvesInput in;
    in.frames = detected;
    in.corrected_frames = corrected;
    paint_pitch_curves(p, layout(), t, in);
  });
}

TEST(PitchCurves, SegmentsAndBridges) {
  struct Case {
    const char* name;
    std::vector<PitchFrame> frames;
    std::size_t segments;
    std::size_t bridges;  // on the corrected curve
  } cases[] = {
      {"lone voiced frame",
       {{false, 60, 0.9}, {true, 60, 1.0}, {false, 60, 1.04}, {true, 60, 1.1}, {true, 60, 1.14}},
       1,
       0},
      {"0.09 s gap", join(run(1.0, 1.08, 0.04, 60), run(1.17, 1.25, 0.04, 60)), 2, 1},
      {"0.2 s gap", join(run(1.0, 1.08, 0.04, 60), run(1.28, 1.36, 0.04, 60)), 2, 0},
      {"jump of 2.5", join(run(1.0, 1.08, 0.04, 60), run(1.12, 1.2, 0.04, 62.5f)), 2, 1},
      {"jump of 2", join(run(1.0, 1.08, 0.04, 60), run(1.12, 1.2, 0.04, 62)), 1, 0},
      {"not a number",
       join(run(1.0, 1.08, 0.04, 60), {{true, NAN, 1.1}, {true, 60, 1.12}, {true, 60, 1.16}}), 2,
       1},
  };
  for (const Case& c : cases) {
    const Curves corrected = both({}, c.frames);
    EXPECT_EQ(corrected.main.size(), c.segments) << c.name;
    EXPECT_EQ(corrected.outline.size(), c.segments) << c.name;
    EXPECT_EQ(corrected.bridges.size(), c.bridges) << c.name;
    for (const auto& b : corrected.bridges) {
      ASSERT_EQ(b.points.size(), 9u);
      EXPECT_FALSE(b.closed);
    }
    const Curves detected = both(c.frames, {});
    EXPECT_EQ(detected.main.size(), c.segments) << c.name;
    EXPECT_TRUE(detected.bridges.empty() && detected.outline.empty()) << c.name;
  }
  // The contour option hides the detected curve only.
  const auto frames = run(1.0, 1.2, 0.04, 60);
  const Curves hidden = paint([&](const ui::Painter& p, const Theme& t) {
    CurvesInput in;
    in.frames = frames;
    in.show_contour = false;
    paint_pitch_curves(p, layout(), t, in);
  });
  EXPECT_TRUE(hidden.main.empty());
}

TEST(PitchCurves, PitchLimitsAndTheVisibleWalk) {
  const CanvasLayout l = layout();
  const Curves c = both({}, join(run(1.0, 1.08, 0.04, 100), run(3.0, 3.08, 0.04, 10)));
  ASSERT_EQ(c.main.size(), 2u);
  EXPECT_FLOAT_EQ(c.main[0].points[0].y, l.y_of(96.0f));
  EXPECT_FLOAT_EQ(c.main[1].points[0].y, l.y_of(24.0f));

  // 100,000 frames at 1 ms: only the visible part becomes points, thinned to about one
  // per point of width, ending one frame past the right edge.
  const auto dense = run(0.0, 99.999, 0.001, 60);
  const Curves d = both({}, dense);
  ASSERT_EQ(d.main.size(), 1u);
  EXPECT_LT(d.main[0].points.size(), 560u);
  EXPECT_GT(d.main[0].points.back().x, l.full.max.x + 12.0f);
  EXPECT_LT(d.main[0].points.back().x, l.full.max.x + 13.0f);
}

CanvasNote note(NoteId id, double start, double end, float pitch) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = pitch;
  return n;
}

TEST(PitchCurves, LiveDragsShiftTheFramesUnderTheNotes) {
  const CanvasLayout l = layout();
  const std::vector<CanvasNote> notes = {note(1, 1.0, 2.0, 60.0f)};
  const std::vector<PitchFrame> frames = {
      {true, 60, 0.95}, {true, 60, 0.997}, {true, 60, 2.003}, {true, 60, 2.005}, {true, 60, 2.05}};
  auto drawn = [&](const DragPreview& d) {
    const std::optional<DragPreview> drag = d;
    return paint([&](const ui::Painter& p, const Theme& t) {
      CurvesInput in;
      in.notes = notes;
      in.corrected_frames = frames;
      in.drag = &drag;
      paint_pitch_curves(p, l, t, in);
    });
  };
  DragPreview::Pitch up;
  up.start_pitches = {{1, 60.0f}};
  up.delta = 1.0f;
  const Curves shifted = drawn({up});
  ASSERT_EQ(shifted.main.size(), 2u);  // 0.997 and 2.003 lie a second apart
  const auto& a = shifted.main[0].points;
  const auto& b = shifted.main[1].points;
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_FLOAT_EQ(a[0].y, l.y_of(60.0f));  // 0.95
  EXPECT_FLOAT_EQ(a[1].y, l.y_of(61.0f));  // 0.997
  EXPECT_FLOAT_EQ(b[0].y, l.y_of(61.0f));  // 2.003
  EXPECT_FLOAT_EQ(b[1].y, l.y_of(60.0f));  // 2.005
  // The bridge of the shifted segments (1.006 s apart) is not drawn.
  EXPECT_TRUE(shifted.bridges.empty());

  DragPreview::Property fine;
  fine.kind = PropertyKind::Fine;
  fine.start_values = {{1, 0.0f}};
  fine.delta = 50.0f;
  const Curves cents = drawn({fine});
  ASSERT_EQ(cents.main.size(), 2u);
  EXPECT_FLOAT_EQ(cents.main[0].points[1].y, l.y_of(60.5f));

  // Other kinds and unknown notes shift nothing.
  DragPreview::Property gain = fine;
  gain.kind = PropertyKind::Gain;
  DragPreview::Pitch stranger = up;
  stranger.start_pitches = {{9, 60.0f}};
  for (const DragPreview& d : {DragPreview{gain}, DragPreview{stranger}}) {
    const Curves same = drawn(d);
    EXPECT_TRUE(curve_preview_offsets(notes, d, ScaleMask::chromatic()).empty());
    for (const auto& s : same.main)
      for (const auto& p : s.points) EXPECT_FLOAT_EQ(p.y, l.y_of(60.0f));
  }

  // Snapping to the scale: a +1.4 drag from 60 lands on 62 in C major, not 61.4.
  ScaleMask major;
  for (int pc : {0, 2, 4, 5, 7, 9, 11}) major.in_scale[pc] = true;
  DragPreview::Pitch snapped = up;
  snapped.delta = 1.4f;
  snapped.snap = true;
  const auto offsets = curve_preview_offsets(notes, DragPreview{snapped}, major);
  ASSERT_EQ(offsets.size(), 1u);
  EXPECT_FLOAT_EQ(offsets[0].offset, 2.0f);
}

}  // namespace
}  // namespace ostrel::pitch

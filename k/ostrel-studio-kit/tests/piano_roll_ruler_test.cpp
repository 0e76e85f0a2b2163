// The piano roll's time ruler: the tick rule in time and beat mode, the tick labels in two
// languages, and the ruler band through scripted frames (units toggle, seeking, the cue
// mark, label collisions).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/studio/piano_roll/ruler.h"
#include "ostrel/theme/theme.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

// A ruler band: a 60-point units cell and a 740-point cue strip, 24 points high.
RollGeometry band(double start, double span, double beat_origin = 0.0) {
  RollGeometry g;
  g.keys_rect = {{0, 0}, {60, 24}};
  g.grid_rect = {{60, 0}, {800, 24}};
  g.view_start = start;
  g.view_span = span;
  // The duration of 1e6 lies far past the end of every view used here, so the song's end plays no
  // part.
  g.duration = 1e6;
  g.beat_origin = beat_origin;
  return g;
}

TEST(RollTimeGrid, StepsAndTickRanges) {
  struct Case {
    const char* name;
    bool beats;
    double start, span, origin, tempo;
    SnapGrid snap;
    // Steps are in seconds in beat mode too. At tempo 120 a beat lasts 0.5 s, so a third of a beat
    // is 1/6 s. At tempo 20 it lasts 3 s, so 6 s is two beats; at 300 it lasts 0.2 s, so 6.4 s is
    // 32 beats.
    double step;
    // Indices count steps from the origin, and last is the final one inside the view: 20000 / 3600
    // = 5.56 gives 5. With the origin at 5 and a 1 s step, the view 0..10 runs from -5 to 5.
    std::int64_t first, last;
  } cases[] = {
      {"10 s on 740 points: seconds", false, 0, 10, 0, 120, SnapGrid::Off, 1.0, 0, 10},
      {"2 s: fifths of a second", false, 0, 2, 0, 120, SnapGrid::Off, 0.2, 0, 10},
      {"about 6 h: whole hours", false, 0, 20000, 0, 120, SnapGrid::Off, 3600, 0, 5},
      {"days: ten hours", false, 0, 200000, 0, 120, SnapGrid::Off, 36000, 0, 5},
      {"eighth triplets zoomed in: a third of a beat", true, 0, 2, 0, 120, SnapGrid::EighthTriplet, 1.0 / 6.0, 0, 12},
      {"quarter triplets, coarse: the triplet unit", true, 0, 2, 0, 120, SnapGrid::QuarterTriplet, 1.0 / 3.0, 0, 6},
      {"plain snap far in: 1/32 beat", true, 0, 0.1, 0, 120, SnapGrid::Sixteenth, 0.5 / 32, 0, 6},
      {"tempo 0 acts as 20", true, 0, 60, 0, 0, SnapGrid::Off, 6.0, 0, 10},
      {"tempo 1000 acts as 300", true, 0, 60, 0, 1000, SnapGrid::Off, 6.4, 0, 9},
      {"before beat 1: negative indices", true, 0, 10, 5, 120, SnapGrid::Off, 1.0, -5, 5},
  };
  for (const Case& c : cases) {
    const TimeGrid g = time_grid(c.beats, band(c.start, c.span, c.origin), c.tempo, c.snap);
    EXPECT_NEAR(g.step, c.step, 1e-12) << c.name;
    EXPECT_EQ(g.first, c.first) << c.name;
    EXPECT_EQ(g.last, c.last) << c.name;
  }
  std::vector<double> ticks;
  // The range here is -5 to 5, yet only indices 0 to 5 reach the callback: six ticks, from 5.0 to
  // 10.0.
  time_grid(true, band(0, 10, 5), 120, SnapGrid::Off).for_each_tick([&](double t) { ticks.push_back(t); });
  EXPECT_EQ(ticks.front(), 5.0);  // nothing before beat 1
  EXPECT_EQ(ticks.size(), 6u);
}

TEST(RollTimeGrid, LabelsInTimeAndBeats) {
  const TimeGrid seconds{1.0, 0.0, 0, 0};
  const TimeGrid fifths{0.2, 0.0, 0, 0};
  const TimeGrid beats{0.25, 0.0, 0, 0};
  struct Case {
    TimeGrid grid;
    double t;
    bool in_beats;
    SnapGrid snap;
    base::Language language;
    // Whole-second labels round before they split into minutes, so 59.5 gives 1:00, and minutes do
    // not roll over into hours. Beat labels count from 1: 0.015625 s at 0.5 s a beat is 0.03125,
    // shown as 1.03125. The triplet snap writes the remainder in thirds.
    const char* text;
  } cases[] = {
      {seconds, 0.0, false, SnapGrid::Off, base::Language::English, "0:00"},
      {seconds, 1.0, false, SnapGrid::Off, base::Language::English, "0:01"},
      {seconds, 75.0, false, SnapGrid::Off, base::Language::English, "1:15"},
      {seconds, 3725.0, false, SnapGrid::Off, base::Language::English, "62:05"},
      {seconds, 59.5, false, SnapGrid::Off, base::Language::English, "1:00"},
      {fifths, 0.2, false, SnapGrid::Off, base::Language::English, "0.2 s"},
      {fifths, 0.2, false, SnapGrid::Off, base::Language::German, "0,2 s"},
      {beats, 0.0, true, SnapGrid::EighthTriplet, base::Language::English, "1"},
      {beats, 1.0 / 6.0, true, SnapGrid::EighthTriplet, base::Language::English, "1+1/3"},
      {beats, 1.0 / 3.0, true, SnapGrid::EighthTriplet, base::Language::English, "1+2/3"},
      {beats, 0.5, true, SnapGrid::EighthTriplet, base::Language::English, "2"},
      {beats, 0.015625, true, SnapGrid::Sixteenth, base::Language::English, "1.03125"},
      {beats, 0.015625, true, SnapGrid::Sixteenth, base::Language::German, "1,03125"},
      {beats, 0.25, true, SnapGrid::Off, base::Language::English, "1.5"},
      {beats, 4.5, true, SnapGrid::Off, base::Language::English, "10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tick_label(c.grid, c.t, c.in_beats, 120.0, c.snap, c.language), c.text) << c.text;
}

struct RulerRig {
  RulerSeek frame() {
    RulerSeek seek;
    // The lambda fills seek by reference, so the caller gets the request made in this very frame.
    // The state lives in the rig and carries over to the next one.
    f.step([&](ui::Ui& ui) {
      seek = show_time_ruler(ui, ui::Id::from("roll"), Theme::for_ui(ui), geometry, playhead, state);
    });
    return seek;
  }
  // The cue triangles (the units icon is painted with paths too).
  std::vector<ui::PathShape> marks() {
    std::vector<ui::PathShape> out;
    const ui::Color32 accent = f.theme().accent;
    for (const auto& p : f.shapes_of<ui::PathShape>())
      if (p.closed && p.points.size() == 3 && p.fill == accent) out.push_back(p);
    return out;
  }
  bool painted(const std::string& s) const {
    const auto all = f.strings();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
  StudioFrame f{{820, 100}};
  // At 74 points a second, time t lies at x = 60 + 74 t, the rule behind the positions in the
  // tests below.
  RollGeometry geometry = band(0, 10);
  double playhead = 0.0;
  PianoRollState state;
};

TEST(TimeRuler, UnitsCellFlipsTheUnitsInTheSameFrame) {
  RulerRig r;
  r.frame();
  EXPECT_TRUE(r.painted("Time"));
  EXPECT_TRUE(r.painted("0:00"));
  // The 10 s tick sits at x 800, the very edge of the strip, so the label before it is accepted
  // instead.
  EXPECT_TRUE(r.painted("0:10") || r.painted("0:09"));
  r.f.h.click_at({30, 12});
  // One frame after the click has to both flip the state and paint the new texts; a flip that
  // showed a frame later would fail.
  r.frame();
  EXPECT_TRUE(r.state.show_beats);
  EXPECT_TRUE(r.painted("Beats"));
  EXPECT_TRUE(r.painted("1"));  // beat 1 at time 0
  EXPECT_FALSE(r.painted("0:00"));
  const ui::AccessNode* node = r.f.h.access_node(ui::Id::from("roll").with("ruler-units"));
  ASSERT_NE(node, nullptr);
  // The accessible label names what the next click will do, not the units now shown.
  EXPECT_EQ(node->label, "Show elapsed time");
  r.f.h.click_at({30, 12});
  r.frame();
  EXPECT_FALSE(r.state.show_beats);
  node = r.f.h.access_node(ui::Id::from("roll").with("ruler-units"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->label, "Show quarter-note beats");
}

TEST(TimeRuler, CueStripClicksAndDragsSeek) {
  RulerRig r;
  r.frame();
  r.f.h.click_at({430, 12});
  RulerSeek s = r.frame();
  ASSERT_TRUE(s.requested);
  EXPECT_NEAR(s.time, 5.0, 1e-6);
  r.f.h.move_to({200, 12});
  r.f.h.press();
  r.frame();
  r.f.h.move_to({260, 12});
  // The seek follows the pointer's position, not the distance from the press: (260 - 60) / 74 =
  // 2.70 s.
  s = r.frame();
  ASSERT_TRUE(s.requested);
  EXPECT_NEAR(s.time, 200.0 / 74.0, 1e-5);
  // The drag keeps hold of the pointer outside the strip, and the time is held to the end of the
  // view, so it is exactly 10.
  r.f.h.move_to({900, 30});  // off the strip sideways
  s = r.frame();
  ASSERT_TRUE(s.requested);
  EXPECT_EQ(s.time, 10.0);
  r.f.h.release();
  EXPECT_FALSE(r.frame().requested);
}

TEST(TimeRuler, CueMarkOnlyInsideTheView) {
  struct Case {
    double playhead;
    bool mark;
    // Both ends of the view count as inside, so playheads 0 and 10 put the tip at 60 and 800,
    // while 10.5 paints no triangle.
    float tip_x;
  } cases[] = {{5.0, true, 430.0f}, {10.0, true, 800.0f}, {0.0, true, 60.0f}, {10.5, false, 0.0f}};
  for (const Case& c : cases) {
    RulerRig r;
    r.playhead = c.playhead;
    r.frame();
    const auto marks = r.marks();
    ASSERT_EQ(marks.size(), c.mark ? 1u : 0u) << c.playhead;
    if (c.mark) {
      // Point 2 is the tip, half a point above the band's bottom at 24.
      EXPECT_EQ(marks[0].points[2], (ui::Vec2{c.tip_x, 23.5f})) << c.playhead;
    }
  }
}

TEST(TimeRuler, OverlappingLabelIsDroppedItsTickKept) {
  RulerRig r;
  r.state.show_beats = true;
  r.geometry = band(0.015625, 0.19);  // 1/32-beat ticks 60.9 points apart from beat 1.03125
  r.frame();
  EXPECT_TRUE(r.painted("1.03125"));
  EXPECT_FALSE(r.painted("1.0625"));  // would start 6 points into its neighbour
  // A dropped label does not block the next one: the nearest painted label starts about 122 points
  // to the left, so this one fits.
  EXPECT_TRUE(r.painted("1.09375"));
  std::size_t ticks = 0;
  for (const auto& l : r.f.shapes_of<ui::LineSegmentShape>())
    if (l.a.y == 19.5f && l.b.y == 23.5f) ++ticks;
  // The view ends at 0.205625 s, and 0.205625 / 0.015625 = 13.16, so indices 1 to 13 are in view
  // and all keep their ticks.
  EXPECT_EQ(ticks, 13u);
}

}  // namespace
}  // namespace ostrel::studio

// The expression lane through scripted input: clicks and drags setting a property of
// one note or the selection, hit widths of narrow notes, the drag label, a kind switch
// during a drag, the tabs, bars and the playhead.

#include "ostrel/pitch/canvas/expression_lane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Detected and target pitch are both 60, and the lane properties stay at their defaults. Gain
// starts at 0 dB, so in the drag tests the value set on such a note equals the distance dragged.
CanvasNote note(NoteId id, double start, double end) {
  CanvasNote n;
  n.id = id;
  n.start = start;
  n.end = end;
  n.target_pitch = n.detected_pitch = 60.0f;
  return n;
}

// A 600 x 150 lane: the plot runs from x 64 to 573 (10 s) and y 10 to 140.
struct LaneRig {
  testing::CanvasFrame f{{800.0f, 300.0f}};
  ExpressionLane lane;
  // Events pile up over the frames until a test clears them, so counts taken later include the
  // earlier ones.
  std::vector<LaneEvent> events;

  // One frame runs before the first input, so a test starts with a lane that is already laid out.
  LaneRig() {
    lane.visible_start = 0.0;
    lane.visible_span = 10.0;
    lane.notes = {note(1, 1.0, 2.0), note(2, 3.0, 4.0), note(3, 5.0, 6.0)};
    frame();
  }
  // Each call shows the lane once and appends what it returned. Input queued on the harness takes
  // effect in the lane through such a step.
  void frame() {
    f.step([&](ui::Ui& ui) {
      ui::Ui area = ui.child({{0, 0}, {600, 150}}, ui::Layout::top_down());
      for (LaneEvent& e : lane.show(area)) events.push_back(std::move(e));
    });
  }
  // The plot is 573 - 64 = 509 points wide for 10 s, so 1.5 s lands at 64 + 0.15 x 509 = 140.35.
  static float x(double t) { return 64.0f + static_cast<float>(t / 10.0) * 509.0f; }
  // The range is that of the lane's current kind, so the same value maps to another height once
  // the kind changes. For gain, -24 to 12 dB, 0 dB lies at 140 - 24 / 36 x 130 = 53.3.
  float y(float v) const {
    const PropertyRange r = property_range(lane.kind);
    return 140.0f - (v - r.low) / (r.high - r.low) * 130.0f;
  }
  std::vector<LaneEvent::SetProperty> sets() const {
    std::vector<LaneEvent::SetProperty> out;
    for (const LaneEvent& e : events)
      if (const auto* s = e.get<LaneEvent::SetProperty>()) out.push_back(*s);
    return out;
  }
  // The drag lives in the context's memory between frames, under an id derived from the lane's
  // base id. Finding it there tells whether the lane still holds a drag.
  bool stored() {
    return f.h.ctx().memory().contains<LaneDrag>(lane.base_id.with("active-lane-drag"));
  }
};

TEST(ExpressionLane, ClickSetsOneRoundedValue) {
  LaneRig r;
  r.f.h.click_at({LaneRig::x(1.5), 100.0f});
  r.frame();
  const auto sets = r.sets();
  ASSERT_EQ(sets.size(), 1u);
  // A plain click gives one event that is final at once, with no live value before it.
  EXPECT_TRUE(sets[0].final);
  EXPECT_EQ(sets[0].kind, PropertyKind::Gain);
  ASSERT_EQ(sets[0].values.size(), 1u);
  EXPECT_EQ(sets[0].values[0].id, 1u);
  EXPECT_FLOAT_EQ(sets[0].values[0].value, -12.9f);  // -24 + 36 x 40 / 130, to 0.1 dB
  EXPECT_FALSE(r.stored());

  r.events.clear();
  r.f.h.click_at({LaneRig::x(2.5), 100.0f});  // between notes
  r.frame();
  EXPECT_TRUE(r.sets().empty());
}

TEST(ExpressionLane, DragSendsLiveValuesThenTheFinalOne) {
  LaneRig r;
  r.lane.selection = {1, 3};
  // A start of 2 dB on note 3 tells a shared delta from a shared value: both notes at 6 dB would
  // be wrong.
  r.lane.notes[2].gain = 2.0f;
  r.frame();
  const float px = LaneRig::x(1.5);
  // The pointer goes to 0 dB, the gain of note 1, before the press. The delta then equals the
  // value aimed at in each later step.
  r.f.h.move_to({px, r.y(0.0f)});
  r.frame();
  r.f.h.press();
  r.frame();
  for (float v : {2.0f, 4.0f, 6.0f}) {  // 7.2 points each: past the drag threshold at once
    r.f.h.move_to({px, r.y(v)});
    r.frame();
  }
  // The count before the release is kept, because the release must add exactly one event to it.
  const std::size_t live = r.sets().size();
  EXPECT_EQ(live, 3u);
  for (const auto& s : r.sets()) EXPECT_FALSE(s.final);
  r.f.h.release();
  r.frame();
  const auto sets = r.sets();
  ASSERT_EQ(sets.size(), live + 1);
  EXPECT_TRUE(sets.back().final);
  ASSERT_EQ(sets.back().values.size(), 2u);
  EXPECT_NEAR(sets.back().values[0].value, 6.0f, 1e-5f);
  EXPECT_NEAR(sets.back().values[1].value, 8.0f, 1e-5f);  // its own start plus the delta
  EXPECT_FALSE(r.stored());
}

TEST(ExpressionLane, NarrowNotesAreDrawnSixWideAndHitGenerously) {
  LaneRig r;
  // At 50.9 points per second, 5 points are about 0.098 s.
  const double w = 5.0 / 509.0 * 10.0;  // 5 points
  r.lane.notes = {note(7, 2.0, 2.0 + w)};
  r.frame();
  bool six = false;
  for (const auto& s : r.f.shapes_of<ui::RectShape>())
    six = six || std::fabs(s.rect.width() - 6.0f) < 1e-3f;
  EXPECT_TRUE(six);
  const float xs = LaneRig::x(2.0);
  // Hits reach 3 points before the note's start and 10 points after it, far beyond the 5 points it
  // covers. Half a point further out on either side misses.
  struct Case {
    float dx;
    bool hit;
  } cases[] = {{-3.0f, true}, {10.0f, true}, {-3.5f, false}, {10.5f, false}};
  for (const Case& c : cases) {
    r.events.clear();
    // Time passes between the cases, which keeps their clicks apart as separate ones.
    r.f.h.advance(1.0);
    r.f.h.click_at({xs + c.dx, 80.0f});
    r.frame();
    EXPECT_EQ(r.sets().size(), c.hit ? 1u : 0u) << c.dx;
  }
}

TEST(ExpressionLane, DragLabelCountsTheNotes) {
  LaneRig r;
  r.lane.selection = {1, 2, 3};
  r.frame();
  // The drag begins on note 2, one of the three selected, so the label has to count the whole
  // selection and not just the note under the pointer.
  const float px = LaneRig::x(3.5);
  r.f.h.move_to({px, r.y(0.0f)});
  r.frame();
  r.f.h.press();
  r.frame();
  r.f.h.move_to({px, r.y(3.5f)});
  r.frame();
  // The texts are read before the release, while the drag and its label are still there.
  const std::vector<std::string> texts = r.f.strings();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "+3.5 dB (3)"), texts.end());
  r.f.h.release();
  r.frame();
}

TEST(ExpressionLane, SwitchingTheKindMidDragStopsItsEvents) {
  LaneRig r;
  const float px = LaneRig::x(1.5);
  r.f.h.move_to({px, r.y(0.0f)});
  r.frame();
  r.f.h.press();
  r.frame();
  r.f.h.move_to({px, r.y(4.0f)});
  r.frame();
  ASSERT_EQ(r.sets().size(), 1u);
  r.lane.kind = PropertyKind::Formant;
  // From here y() uses the formant range, so the pointer's height no longer means 6 dB. That does
  // no harm, as no event is expected whatever the value.
  r.f.h.move_to({px, r.y(6.0f)});
  r.frame();
  EXPECT_TRUE(r.stored());  // kept until the drag stops
  r.f.h.release();
  r.frame();
  // Still the one live event from before the switch: neither the later move nor the release adds
  // any, not even a final one.
  EXPECT_EQ(r.sets().size(), 1u);
  EXPECT_FALSE(r.stored());
}

TEST(ExpressionLane, TabsChooseTheKindEvenWhenNotEditable) {
  LaneRig r;
  r.lane.editable = false;
  r.frame();
  // Finding the tab by its accessible label keeps the test free of tab positions.
  const ui::AccessNode* tab = r.f.h.access_node_by_label("Vibrato");
  ASSERT_TRUE(tab);
  r.f.h.click_at(tab->bounds.center());
  r.frame();
  ASSERT_EQ(r.events.size(), 1u);
  const auto* pick = r.events[0].get<LaneEvent::SelectKind>();
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->kind, PropertyKind::Vibrato);
  r.events.clear();
  r.f.h.click_at({LaneRig::x(1.5), 80.0f});  // not editable: no values
  r.frame();
  EXPECT_TRUE(r.sets().empty());
}

TEST(ExpressionLane, BarsStartAtTheBaseline) {
  LaneRig r;
  r.lane.kind = PropertyKind::Vibrato;
  r.lane.notes = {note(1, 1.0, 2.0)};  // vibrato 1, the default
  r.frame();
  const auto bars = r.f.shapes_of<ui::RectShape>();
  bool flat = false;
  // A value equal to the baseline would give a bar without height; it is drawn 2 points high
  // instead, with its top on the baseline.
  for (const auto& s : bars)
    flat = flat || (std::fabs(s.rect.height() - 2.0f) < 1e-4f &&
                    std::fabs(s.rect.min.y - r.y(1.0f)) < 1e-3f);
  EXPECT_TRUE(flat);

  r.lane.kind = PropertyKind::Gain;
  r.lane.notes[0].gain = 6.0f;
  r.frame();
  bool up = false;
  // 0 dB lies two thirds up the range from -24 to 12 dB, at y 53.3. Since y grows downwards, a bar
  // for +6 dB has its bottom there and its top at 31.7.
  const float base = 140.0f - 130.0f * 2.0f / 3.0f;
  for (const auto& s : r.f.shapes_of<ui::RectShape>())
    up = up ||
         (std::fabs(s.rect.max.y - base) < 1e-3f && std::fabs(s.rect.min.y - r.y(6.0f)) < 1e-3f);
  EXPECT_TRUE(up);
}

TEST(ExpressionLane, PlayheadIsNeverNegative) {
  ExpressionLane l;
  EXPECT_DOUBLE_EQ(l.with_playhead(-2.0).playhead, 0.0);
  // NaN fails every ordered comparison, so it gets its own check beside the negative value.
  EXPECT_DOUBLE_EQ(l.with_playhead(std::numeric_limits<double>::quiet_NaN()).playhead, 0.0);
  EXPECT_DOUBLE_EQ(l.with_playhead(3.5).playhead, 3.5);
}

}  // namespace
}  // namespace ostrel::pitch

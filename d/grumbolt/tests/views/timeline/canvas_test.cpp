// The timeline's geometry and wheel navigation: lane heights by canvas height, the
// view span and start by zoom and scroll, the mappings between time and x, the note
// and thumb rectangles, and the zoom that keeps the time under the pointer.

#include "views/timeline/canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "views/timeline/canvas_rig.h"

namespace grumbolt {
namespace {

using testing::CanvasRig;
using testing::input_with;
using testing::kCanvas;
using testing::note_at;

TEST(TimelineLayout, LaneHeightsFollowTheCanvasHeight) {
  struct Case {
    float height;
    bool chords;
    float bar, wave, chord, nav;
  };
  const Case cases[] = {
      {459.0f, false, 24, 0, 0, 15},   {459.0f, true, 24, 0, 26, 15},
      {460.0f, false, 24, 64, 26, 15}, {460.0f, true, 24, 64, 26, 15},
      {194.0f, true, 16, 0, 18, 12},   {194.0f, false, 16, 0, 0, 12},
  };
  for (const Case& c : cases) {
    TimelineInput in = input_with({});
    if (c.chords) in.chords.push_back(ChordRegion{});
    const TimelineLayout l = timeline_layout({{0, 0}, {854, c.height}}, in);
    SCOPED_TRACE(::testing::PrintToString(c.height) + (c.chords ? " with chords" : ""));
    EXPECT_FLOAT_EQ(l.bar_lane.height(), c.bar);
    EXPECT_FLOAT_EQ(l.wave_lane.height(), c.wave);
    EXPECT_FLOAT_EQ(l.chord_lane.height(), c.chord);
    EXPECT_FLOAT_EQ(l.nav_lane.height(), c.nav);
    EXPECT_FLOAT_EQ(l.strings.min.y, c.bar + c.wave + c.chord);
    EXPECT_FLOAT_EQ(l.content.min.x, kGutterWidth);
  }
}

TEST(TimelineLayout, SpanAndStartStayWithinTheAxis) {
  struct Case {
    std::uint64_t content_end;
    float zoom;
    std::uint64_t scroll;
    std::uint64_t total, span, start;
  };
  const Case cases[] = {
      {16000, 1.0f, 0, 16000, 16000, 0},       // an empty session: eight bars at 120 BPM
      {10000, 48.0f, 0, 10000, 400, 0},        // never narrower than 400 ms
      {10000, 0.5f, 500, 10000, 10000, 0},     // below 1 acts as 1
      {10000, 60.0f, 0, 10000, 400, 0},        // above 48 acts as 48
      {10000, 2.0f, 9000, 10000, 5000, 5000},  // the view never runs past the end
      {300, 1.0f, 0, 1000, 1000, 0},           // the axis is at least a second
  };
  for (const Case& c : cases) {
    TimelineInput in = input_with({});
    in.content_end_ms = c.content_end;
    in.zoom = c.zoom;
    in.scroll_ms = c.scroll;
    const TimelineLayout l = timeline_layout(kCanvas, in);
    SCOPED_TRACE(::testing::PrintToString(c.zoom));
    EXPECT_EQ(l.total_ms, c.total);
    EXPECT_EQ(l.view_span_ms, c.span);
    EXPECT_EQ(l.view_start_ms, c.start);
  }
  EXPECT_EQ(input_with({}).content_end_ms, 16000u);
}

class StillBridge : public EditorBridge {
 public:
  std::uint64_t change_counter() const override { return 1; }
  EditorSnapshot snapshot() override { return {}; }
};

TEST(TimelineLayout, EditorFrameGivesTheSessionsAxisNotTheEnginesShorterEnd) {
  EditorState state{std::make_shared<StillBridge>(), editor_preferences(std::nullopt)};
  state.set_zoom(2.0f);
  EditSession session;
  session.snap = false;
  EditorSnapshot snapshot;  // the engine's content end of an empty session: 4000
  TimelineInput in = timeline_input(snapshot, session, state);
  EXPECT_EQ(in.content_end_ms, 16000u);
  EXPECT_FALSE(in.snap);
  EXPECT_EQ(in.zoom, 2.0f);
  snapshot.notes.push_back(note_at("late", 20000, 21000, 0));
  EXPECT_EQ(timeline_input(snapshot, session, state).content_end_ms, 21000u);
}

TEST(TimelineLayout, MapsXToTimeWithinTheView) {
  TimelineInput in = input_with({});
  in.zoom = 4.0f;
  in.scroll_ms = 2000;
  const TimelineLayout l = timeline_layout(kCanvas, in);  // 2000 .. 6000 over 800 points
  struct Case {
    float x;
    std::uint64_t ms;
  };
  const Case cases[] = {
      {0.0f, 2000}, {54.0f, 2000}, {254.0f, 3000}, {854.0f, 6000}, {2000.0f, 6000}};
  for (const Case& c : cases) EXPECT_EQ(l.x_to_ms(c.x), c.ms) << c.x;
  EXPECT_FLOAT_EQ(l.ms_to_x(3000.0), 254.0f);
}

TEST(TimelineLayout, NotesAreAtLeastTwentyTwoPointsWideAndStayOnTheLastRow) {
  const TimelineLayout l = timeline_layout(kCanvas, input_with({}));
  const ui::Rect shortest = l.note_rect(note_at("a", 1000, 1010, 0));
  EXPECT_FLOAT_EQ(shortest.width(), kMinNoteWidth);
  const ui::Rect beyond = l.note_rect(note_at("b", 1000, 2000, 9));
  EXPECT_FLOAT_EQ(beyond.center().y, l.row_center(3));
  EXPECT_EQ(l.row_at(l.strings.max.y + 40.0f), 3u);
  EXPECT_EQ(l.row_at(l.strings.min.y - 5.0f), 0u);
}

TEST(TimelineLayout, NavigationThumbIsNeverNarrowerThanThirtyTwoPoints) {
  TimelineInput in = input_with({});
  in.content_end_ms = 600000;
  in.zoom = 48.0f;
  in.scroll_ms = 600000;
  const TimelineLayout l = timeline_layout(kCanvas, in);
  const ui::Rect thumb = l.nav_thumb_rect();
  EXPECT_FLOAT_EQ(thumb.width(), kMinThumbWidth);
  EXPECT_FLOAT_EQ(thumb.max.x, l.nav_inner().max.x);  // scrolled to the end
  EXPECT_EQ(l.nav_x_to_start(thumb.min.x), l.view_start_ms);
  EXPECT_EQ(l.nav_x_to_start(-100.0f), 0u);
  // A lane narrower than the minimum gets a thumb as wide as the lane.
  const TimelineLayout narrow = timeline_layout({{0, 0}, {80, 300}}, in);
  EXPECT_FLOAT_EQ(narrow.nav_thumb_rect().width(), narrow.nav_inner().width());
}

TEST(TimelineWheel, CtrlWheelZoomsAroundThePointer) {
  CanvasRig rig;
  const float x = 54.0f + 200.0f;  // a quarter into the content
  const std::uint64_t before = rig.layout().x_to_ms(x);
  rig.harness.move_to({x, 150.0f});
  rig.frame();
  rig.harness.set_modifiers({false, true, false, false, true});
  rig.harness.wheel({0.0f, 1.0f});
  const std::vector<EditorCommand> out = rig.frame();
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<edit::SetZoom>(out[0]));
  ASSERT_TRUE(std::holds_alternative<edit::SetScroll>(out[1]));
  EXPECT_NEAR(std::get<edit::SetZoom>(out[0]).zoom, 1.18f, 1e-4f);
  rig.input.zoom = std::get<edit::SetZoom>(out[0]).zoom;
  rig.input.scroll_ms = std::get<edit::SetScroll>(out[1]).ms;
  EXPECT_NEAR(static_cast<double>(rig.layout().x_to_ms(x)), static_cast<double>(before), 1.0);
}

TEST(TimelineWheel, WheelDoesNothingWhileAButtonIsHeldOrAwayFromTheCanvas) {
  CanvasRig rig;
  rig.harness.move_to({254.0f, 280.0f});  // over the navigation lane: a press is no click yet
  rig.frame();
  rig.harness.press();
  rig.harness.set_modifiers({false, true, false, false, true});
  rig.harness.wheel({0.0f, 1.0f});
  for (const EditorCommand& c : rig.frame()) EXPECT_FALSE(std::holds_alternative<edit::SetZoom>(c));

  CanvasRig away;
  away.harness.set_modifiers({false, true, false, false, true});
  away.harness.move_to({254.0f, 150.0f});
  away.frame();
  away.harness.pointer_gone();
  away.harness.wheel({0.0f, 1.0f});
  EXPECT_TRUE(away.frame().empty());
}

TEST(TimelineWheel, IntentsBecomeScrollWithinTheAxis) {
  TimelineInput in = input_with({});
  in.zoom = 4.0f;  // 4000 ms over 800 points
  in.scroll_ms = 1000;
  const TimelineLayout l = timeline_layout(kCanvas, in);
  struct Case {
    float pan;
    std::optional<std::uint64_t> scroll;
  };
  // A swipe moves the view 1.6 times as far as the pointer, the other way.
  const Case cases[] = {
      {-100.0f, 1800}, {100.0f, 200}, {1000.0f, 0}, {-100000.0f, 12000}, {0.001f, std::nullopt}};
  for (const Case& c : cases) {
    std::vector<EditorCommand> out;
    apply_wheel_intent({WheelIntent::Kind::Pan, c.pan}, l, in, std::nullopt, out);
    SCOPED_TRACE(c.pan);
    if (!c.scroll) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<edit::SetScroll>(out[0]).ms, *c.scroll);
  }
  // At the top zoom a further zoom in changes nothing.
  in.zoom = 48.0f;
  std::vector<EditorCommand> out;
  apply_wheel_intent({WheelIntent::Kind::Zoom, 1.18f}, timeline_layout(kCanvas, in), in,
                     std::nullopt, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace grumbolt

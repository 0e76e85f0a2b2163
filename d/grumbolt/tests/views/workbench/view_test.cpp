// The workbench: the split arithmetic as a table, the split's handle dragged through
// scripted frames, and which lines the workbench stacks above the main area.

#include "views/workbench/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "state/recording_bridge.h"
#include "support/studio_frame.h"
#include "views/command_text.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;

// Checks the split's arithmetic by itself and then through drawn frames. The tables pin how a
// height and a stored share become pane heights and how a dragged height becomes a share again.
// The frame tests build a BenchRig, which keeps the editor state and gestures from one step to the
// next, and read the result from the handle's rectangle, the drawn shapes or the drawn texts. A
// drag needs its steps in order: hover, press, move, release, with a frame drawn after each.
TEST(RollSplitLayout, HeightsForTheAvailableHeightAndStoredShare) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float h, split;
    RollSplit want;
  } cases[] = {
      {600.0f, 0.56f, {592.0f, 120.0f, 110.0f, 482.0f, 331.52f}},
      {600.0f, 0.72f, {592.0f, 120.0f, 110.0f, 482.0f, 426.24f}},
      {600.0f, 0.9f, {592.0f, 120.0f, 110.0f, 482.0f, 426.24f}},  // kept to 0.72
      {600.0f, 0.35f, {592.0f, 120.0f, 110.0f, 482.0f, 207.2f}},
      {600.0f, kNaN, {592.0f, 120.0f, 110.0f, 482.0f, 331.52f}},  // the starting share
      {250.0f, 0.56f, {242.0f, 108.9f, 108.9f, 133.1f, 133.1f}},  // at most hi
      {250.0f, 0.35f, {242.0f, 108.9f, 108.9f, 133.1f, 108.9f}},  // at least lo
      {120.0f, 0.56f, {242.0f, 108.9f, 108.9f, 133.1f, 133.1f}},  // never below 250
  };
  for (const auto& c : cases) {
    // Worked for 600 and 0.56: m is 600 - 8 = 592, hi is 592 - 110 = 482, and the timeline is 0.56
    // * 592 = 331.52, inside 120 to 482. At 250, m is 242 and both least heights shrink to 108.9,
    // so 0.56 * 242 = 135.52 is cut to hi, 133.1.
    const RollSplit s = roll_split_layout(c.h, c.split);
    EXPECT_FLOAT_EQ(s.m, c.want.m) << c.h;
    EXPECT_FLOAT_EQ(s.lo, c.want.lo) << c.h;
    EXPECT_FLOAT_EQ(s.lo2, c.want.lo2) << c.h;
    EXPECT_FLOAT_EQ(s.hi, c.want.hi) << c.h;
    EXPECT_NEAR(s.timeline, c.want.timeline, 1e-3f) << c.h << " " << c.split;
  }
  const struct {
    float timeline, m, want;
  } stored[] = {{482.0f, 592.0f, 0.72f}, {120.0f, 592.0f, 0.35f}, {331.52f, 592.0f, 0.56f}};
  // The way back divides by m and then limits the share: 482 / 592 is about 0.81 and becomes 0.72,
  // 120 / 592 is about 0.20 and becomes 0.35.
  for (const auto& c : stored) EXPECT_NEAR(stored_roll_split(c.timeline, c.m), c.want, 1e-6f);
}

// The workbench's inputs for an empty session in a studio frame.
struct BenchRig {
  // Declared before state, whose initializer uses it; members are initialized in declaration
  // order.
  std::shared_ptr<testing::RecordingBridge> bridge = std::make_shared<testing::RecordingBridge>();
  EditorState state{bridge, editor_preferences(std::nullopt)};
  EditorState::Frame frame;
  EditSession session;
  // This and the roll gesture outlive a step, since a drag runs over several frames.
  TimelineInteraction timeline_interaction;
  RollGesture roll;
  StudioFrame f{{1100.0f, 900.0f}};
  std::vector<EditorCommand> commands;

  // One frame of `draw` with the workbench's inputs in a `height`-point child at the top.
  void step(float height, void (*draw)(ui::Ui&, const WorkbenchFrame&, std::vector<EditorCommand>&,
                                       const ostrel::Theme&)) {
    // Built anew in each step, so what a test changes in the session or state between steps
    // reaches the next frame.
    const TimelineInput timeline = timeline_input(frame.snapshot, session, state);
    const BarInputs bars = bar_inputs(frame.snapshot, session, state);
    const WorkbenchFrame w{frame, timeline, bars, session, state, timeline_interaction, roll};
    f.step([&](ui::Ui& ui) {
      ui::Ui area = ui.child({{0.0f, 0.0f}, {1100.0f, height}}, ui::Layout::top_down(), "bench");
      draw(area, w, commands, ostrel::Theme::for_ui(area));
    });
  }
  // The timeline height the frame drew: the split's handle line runs across the whole
  // width through the middle of the 8-point handle below the timeline area.
  float drawn_timeline_height() const {
    // Stays -1 when no line fits, a value no expected height can match. The 4 taken off is half
    // the handle: a line at y 486 means a timeline of 482.
    float y = -1.0f;
    for (const auto& line : f.shapes_of<ui::LineSegmentShape>())
      if (line.a.y == line.b.y && line.a.x == 0.0f && line.b.x == 1100.0f) y = line.a.y - 4.0f;
    return y;
  }
  // The handle's rectangle as the split pane placed it before this frame's drag.
  std::optional<ui::Rect> handle() const {
    // Without a split there is no such widget, and the empty result is how the tests tell that
    // only the timeline was drawn.
    const auto w = f.h.widget(ui::Id::from("gbt-plug-timeline-roll").with("resize"));
    if (!w) return std::nullopt;
    return w->rect;
  }
};

TEST(Workbench, DraggedSplitShowsTheDragAndStoresTheKeptShare) {
  BenchRig rig;
  rig.session.show_piano_roll = true;
  rig.step(600.0f, show_main_area);
  rig.step(600.0f, show_main_area);
  ASSERT_TRUE(rig.handle());
  EXPECT_NEAR(rig.handle()->min.y, 331.52f, 1e-3f);

  // Dragging to 880 stops at hi, 482, while the button is down; the share is kept to 0.72, so
  // after release the timeline falls back to 0.72 * 592 = 426.24. Dragging to -40 stops at 120 and
  // comes back to 0.35 * 592 = 207.2.
  const struct {
    float to_y;
    float while_dragging, after;
    float stored;
  } drags[] = {{880.0f, 482.0f, 426.24f, 0.72f}, {-40.0f, 120.0f, 207.2f, 0.35f}};
  for (const auto& d : drags) {
    // Read again for each drag, because the second one starts where the first left the handle.
    const ui::Vec2 grip = rig.handle()->center();
    rig.f.h.move_to(grip);
    rig.step(600.0f, show_main_area);
    rig.f.h.press();
    rig.step(600.0f, show_main_area);
    rig.f.h.move_to({grip.x, (grip.y + d.to_y) / 2.0f});
    rig.step(600.0f, show_main_area);
    rig.f.h.move_to({grip.x, d.to_y});
    rig.step(600.0f, show_main_area);
    // Measured from the drawn line, as the handle's rectangle still shows the place before this
    // frame's drag.
    EXPECT_NEAR(rig.drawn_timeline_height(), d.while_dragging, 1e-3f);
    EXPECT_NEAR(rig.state.roll_split(), d.stored, 1e-6f);
    rig.f.h.release();
    rig.step(600.0f, show_main_area);
    rig.step(600.0f, show_main_area);
    EXPECT_NEAR(rig.handle()->min.y, d.after, 1e-3f) << d.to_y;
  }
}

TEST(Workbench, UnderTheLeastHeightOnlyTheTimelineShowsAndTheShareStays) {
  // 249 and 250 stand on either side of the least height; the third case has ample height but the
  // piano roll switched off.
  const struct {
    bool roll_on;
    float height;
    bool split;
  } cases[] = {{true, 249.0f, false}, {true, 250.0f, true}, {false, 600.0f, false}};
  for (const auto& c : cases) {
    BenchRig rig;
    rig.session.show_piano_roll = c.roll_on;
    // Differs from the starting share of 0.56, so a reset to the default would show.
    rig.state.set_roll_split(0.6f);
    rig.step(c.height, show_main_area);
    rig.step(c.height, show_main_area);
    EXPECT_EQ(rig.handle().has_value(), c.split) << c.height;
    if (!c.split) {
      EXPECT_EQ(rig.state.roll_split(), 0.6f);
    }
  }
}

TEST(Workbench, ProgressStripStandsAboveTheErrorBanner) {
  const struct {
    bool job_label;
    bool cancel;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    BenchRig rig;
    rig.frame.status.stage_label = "Transcribing bass notes…";
    rig.frame.status.error = "The model file is missing";
    if (c.job_label) rig.frame.snapshot.job_label = "Transcribing";
    rig.step(700.0f, show_workbench);
    rig.step(700.0f, show_workbench);
    float strip_y = -1.0f, banner_y = -1.0f;
    bool cancel = false;
    for (const auto& t : rig.f.texts()) {
      if (t.text == "Transcribing bass notes…") strip_y = t.pos.y;
      if (t.text == "The model file is missing") banner_y = t.pos.y;
      cancel = cancel || t.text == "Cancel";
    }
    ASSERT_GE(strip_y, 0.0f);
    // Also proves that the banner was drawn: a missing one leaves banner_y at -1, which cannot
    // exceed a strip_y of at least 0.
    EXPECT_GT(banner_y, strip_y);
    EXPECT_EQ(cancel, c.cancel);
  }
}

}  // namespace
}  // namespace grumbolt

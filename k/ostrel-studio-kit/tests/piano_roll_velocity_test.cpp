// The velocity lane through scripted frames: single and group drags with their limits,
// Escape, clicks, the scale texts, collapsing, and which notes get stems.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ostrel/studio/piano_roll/velocity.h"
#include "support/studio_frame.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using Kind = RollEvent::Kind;

// Every note lasts half a second. Pitch and velocity are narrowed to eight bits, so values above
// 255 would wrap.
RollNote note(std::uint64_t id, double start, int pitch, int velocity) {
  RollNote n;
  n.id = id;
  n.start = start;
  n.end = start + 0.5;
  n.pitch = static_cast<std::uint8_t>(pitch);
  n.velocity = static_cast<std::uint8_t>(velocity);
  return n;
}

// Velocities 1 to 127 spread evenly over the 70 points: 64 is 63/126 of the way, so 176 - 35 =
// 141. 0 is drawn as 1, and 255 as 127.
TEST(VelocityY, ZeroAndOneOnTheBottom127OnTheTop) {
  struct Case {
    int velocity;
    float y;
  } cases[] = {{0, 176.0f}, {1, 176.0f}, {127, 106.0f}, {255, 106.0f}, {64, 141.0f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(velocity_y(static_cast<std::uint8_t>(c.velocity), 106.0f, 176.0f), c.y)
        << c.velocity;
}

// A lane 82 points tall at y 100 (value area 106..176, 70 points), gutter 40, strip
// 40..583 over 10 s (54.3 points a second).
struct LaneRig {
  LaneRig() { frame(); }
  void frame() {
    f.step([&](ui::Ui& ui) {
      // Clearing inside the callback leaves `events` with the latest frame only, while `all` below
      // collects those of every frame.
      events.clear();
      ui::Ui lane = ui.child({{0, 100}, {600, 400}}, ui::Layout::top_down());
      VelocityLaneInput in;
      in.selection = form_set ? NoteSelection::many(set) : NoteSelection::none();
      in.widget_id = ui::Id::from("roll");
      in.notes = NoteSource(std::span<const RollNote>(notes));
      in.gutter_width = 40.0f;
      in.right_inset = 17.0f;
      show_velocity_lane(lane, in, state, state.viewport(10.0), height, events);
    });
    for (const RollEvent& e : events) all.push_back(e);
  }
  // Holds only at zoom 1 over the ten-second view; a zoomed test cannot use it to find a stem.
  static float x(double t) { return 40.0f + static_cast<float>(t) * 54.3f; }
  static float y(int v) { return velocity_y(static_cast<std::uint8_t>(v), 106.0f, 176.0f); }
  // Presses, moves by dy in five equal frames, then releases. A positive dy moves down and so
  // lowers the velocity. Afterwards `events` holds what the release frame produced.
  void drag(ui::Vec2 from, float dy, bool escape = false) {
    f.h.move_to(from);
    f.h.press();
    frame();
    for (int i = 1; i <= 5; ++i) {
      f.h.move_to(from + ui::Vec2{0, dy * static_cast<float>(i) / 5.0f});
      frame();
    }
    // Escape comes while the button is still down, so the release below follows a drag that has
    // already been cancelled.
    if (escape) {
      f.h.key_press(ui::Key::escape);
      frame();
    }
    f.h.release();
    frame();
  }
  bool painted(const std::string& s) const {
    const auto t = f.strings();
    return std::find(t.begin(), t.end(), s) != t.end();
  }
  // Adds up the vertices of all meshes in the frame, so any other mesh painted there would be
  // counted too.
  std::size_t stems() const {
    std::size_t v = 0;
    for (const ui::Mesh* m : f.shape_meshes()) v += m->vertices.size();
    return v / 8;  // a stem and its head
  }
  StudioFrame f{{600, 400}};
  std::vector<RollNote> notes;
  NoteIdSet set;
  bool form_set = false;
  PianoRollState state;
  float height = 82.0f;
  std::vector<RollEvent> events;
  std::vector<RollEvent> all;
};

TEST(VelocityLane, SingleDragStopsAt127) {
  LaneRig r;
  r.notes = {note(1, 2.0, 60, 100)};
  r.f.h.move_to({LaneRig::x(2.0), LaneRig::y(100)});
  r.f.h.press();
  r.frame();
  for (int i = 1; i <= 5; ++i) {
    // Five moves of 7 points make 35 points up. The lane has 126 velocity steps over 70 points,
    // 1.8 a point, so the drag asks for +63.
    r.f.h.move_to({LaneRig::x(2.0), LaneRig::y(100) - 7.0f * static_cast<float>(i)});
    r.frame();
  }
  EXPECT_TRUE(r.painted("127"));  // the value text: 100 + 63 held at 127
  EXPECT_EQ(r.state.velocity_drag, VelocityDrag::Single);
  r.f.h.release();
  r.frame();
  ASSERT_GE(r.events.size(), 2u);
  // The event carries the change, not the new value: 127 - 100 = 27. The audition after it carries
  // the final velocity.
  EXPECT_EQ(r.events[r.events.size() - 2], RollEvent::change_velocity(1, 27));
  EXPECT_EQ(r.events.back(), RollEvent::audition_note(60, 127));
  EXPECT_EQ(r.state.velocity_drag, VelocityDrag::None);
  // The selection was reported in an earlier frame than the release, so it is looked up in `all`.
  EXPECT_NE(std::find(r.all.begin(), r.all.end(), RollEvent::select(1)), r.all.end());
}

TEST(VelocityLane, GroupDragKeepsTheSoftestNoteAtOne) {
  LaneRig r;
  r.notes = {note(1, 1.0, 60, 20), note(2, 3.0, 62, 120), note(3, 5.0, 64, 60)};
  r.form_set = true;
  r.set = {1, 2, 3};
  // 70 points down asks for -126, but the note at 20 can lose only 19 before it reaches 1. That
  // limit holds for the whole group, so the dragged note goes from 60 to 41.
  r.drag({LaneRig::x(5.0), LaneRig::y(60)}, 70.0f);
  EXPECT_EQ(r.events, (std::vector<RollEvent>{RollEvent::change_velocity(3, -19),
                                              RollEvent::audition_note(64, 41)}));
  for (const RollEvent& e : r.all) EXPECT_NE(e.kind, Kind::Select);  // the anchor is selected
}

TEST(VelocityLane, EscapeAndASelectionChangeCancel) {
  LaneRig esc;
  esc.notes = {note(1, 2.0, 60, 100)};
  esc.drag({LaneRig::x(2.0), LaneRig::y(100)}, -20.0f, true);
  for (const RollEvent& e : esc.all) EXPECT_NE(e.kind, Kind::ChangeVelocity);
  EXPECT_EQ(esc.state.velocity_drag, VelocityDrag::None);

  LaneRig changed;
  changed.notes = {note(1, 1.0, 60, 20), note(2, 3.0, 62, 120)};
  changed.form_set = true;
  changed.set = {1, 2};
  changed.f.h.move_to({LaneRig::x(1.0), LaneRig::y(20)});
  changed.f.h.press();
  changed.frame();
  changed.f.h.move_to({LaneRig::x(1.0), LaneRig::y(20) - 20.0f});
  changed.frame();
  EXPECT_EQ(changed.state.velocity_drag, VelocityDrag::Group);
  // The dragged note is still selected; the change of the set alone ends the group drag.
  changed.set = {1};
  changed.frame();
  EXPECT_EQ(changed.state.velocity_drag, VelocityDrag::None);
  changed.f.h.release();
  changed.frame();
  for (const RollEvent& e : changed.all) EXPECT_NE(e.kind, Kind::ChangeVelocity);
}

TEST(VelocityLane, ClickSelectsAndAuditions) {
  LaneRig r;
  r.notes = {note(1, 2.0, 60, 100), note(2, 6.0, 67, 40)};
  // 2 points beside the stem and 10 below its head, so the stem answers as well as the head.
  r.f.h.click_at({LaneRig::x(6.0) + 2.0f, LaneRig::y(40) + 10.0f});
  r.frame();
  EXPECT_EQ(r.events,
            (std::vector<RollEvent>{RollEvent::select(2), RollEvent::audition_note(67, 40)}));
  r.form_set = true;
  r.set = {1, 2};
  r.f.h.set_modifiers(ui::Modifiers::shift_only());
  // Puts a second between the two clicks, so they cannot pass for a double click.
  r.f.h.advance(1.0);
  r.f.h.click_at({LaneRig::x(2.0), LaneRig::y(100)});
  r.frame();
  // With Shift the click only toggles the note: no audition follows.
  EXPECT_EQ(r.events, std::vector<RollEvent>{RollEvent::toggle_select(1)});
}

TEST(VelocityLane, ScaleTextsFrom58Points) {
  for (float h : {57.0f, 58.0f}) {
    LaneRig r;
    r.height = h;
    r.frame();
    // The rig has no notes here, so these texts can only come from the scale.
    EXPECT_EQ(r.painted("127") && r.painted("1"), h >= 58.0f) << h;
  }
}

TEST(VelocityLane, StemsOnlyForNotesStartingInView) {
  LaneRig r;
  r.state.zoom = 2.0f;
  r.state.scroll = 0.4f;  // 2..7 s
  // Note 1 sounds until 2.3 s, inside the view, but starts before it and gets no stem. Note 3 has
  // velocity 0 and still gets one.
  r.notes = {note(1, 1.8, 60, 100), note(2, 2.1, 60, 90), note(3, 6.9, 60, 0),
             note(4, 7.2, 60, 50)};
  r.frame();
  EXPECT_EQ(r.stems(), 2u);
}

TEST(VelocityLane, CollapsedLaneAnswersOnlyItsToggle) {
  LaneRig r;
  r.notes = {note(1, 2.0, 60, 100)};
  r.state.velocity_collapsed = true;
  r.height = 20.0f;
  r.frame();
  EXPECT_EQ(r.stems(), 0u);
  EXPECT_TRUE(r.painted("Velocity"));
  // The collapsed row spans y 100 to 120. The click opens the lane again and must not select or
  // audition the note at that time.
  r.f.h.click_at({LaneRig::x(2.0), 110.0f});  // on the row, where a stem would be
  r.frame();
  EXPECT_FALSE(r.state.velocity_collapsed);
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace ostrel::studio

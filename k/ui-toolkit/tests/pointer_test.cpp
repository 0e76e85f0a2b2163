// Pointer gestures as widgets see them: zoom, presses in a row, the press origin and
// drags by any button.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/widgets.h"

namespace ui {
namespace {

class PointerTest : public ::testing::Test {
 protected:
  PointerTest() { h.ctx().set_text_layouter(test::make_fixed_font()); }
  Harness h;
};

TEST_F(PointerTest, PinchReachesTheZoomDeltaOnceWithItsCentre) {
  float delta = 0.0f;
  std::optional<Vec2> centre;
  auto build = [&](Ui& ui) {
    delta = ui.ctx().input().zoom_delta();
    centre = ui.ctx().input().zoom_center();
  };
  h.zoom(1.25f, {100, 80});
  h.step(build);
  EXPECT_EQ(delta, 1.25f);
  EXPECT_EQ(centre, (Vec2{100, 80}));
  h.step(build);
  EXPECT_EQ(delta, 1.0f);
  EXPECT_FALSE(centre);
  // Steps of one gesture in one frame multiply; factors that are no factors count not.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (float bad : {std::nanf(""), kInf, 0.0f, -2.0f}) h.zoom(bad, {1, 1});
  h.zoom(1.25f, {10, 20});
  h.zoom(2.0f, {30, 40});
  h.step(build);
  EXPECT_EQ(delta, 2.5f);
  EXPECT_EQ(centre, (Vec2{30, 40}));
  // A pass run again sees the zoom no more; a widget may take it from later ones.
  std::vector<float> seen;
  h.zoom(1.5f, {0, 0});
  h.step([&](Ui& ui) {
    seen.push_back(ui.ctx().input().zoom_delta());
    if (ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("again");
  });
  EXPECT_EQ(seen, (std::vector<float>{1.5f, 1.0f}));
  h.zoom(1.5f, {0, 0});
  float after_consume = 0.0f;
  h.step([&](Ui& ui) {
    ui.ctx().input_mut().consume_zoom();
    after_consume = ui.ctx().input().zoom_delta();
  });
  EXPECT_EQ(after_consume, 1.0f);
  // A zoom is not pointer motion.
  h.zoom(1.1f, {0, 0});
  bool motion_only = true;
  h.step([&](Ui& ui) { motion_only = ui.ctx().input().is_pointer_motion_only(); });
  EXPECT_FALSE(motion_only);
}

TEST_F(PointerTest, EachWheelUnitReachesTheScrollDeltaInPoints) {
  struct Case {
    WheelUnit unit;
    Vec2 expected;  // the 800 x 600 drawing area of the harness
  };
  for (const Case& c : {Case{WheelUnit::point, {0, -3}}, Case{WheelUnit::line, {0, -120}},
                        Case{WheelUnit::page, {0, -1800}}}) {
    Vec2 delta;
    h.wheel({0, -3}, c.unit);
    h.step([&](Ui& ui) { delta = ui.ctx().input().scroll_delta; });
    EXPECT_EQ(delta, c.expected) << static_cast<int>(c.unit);
  }
}

TEST_F(PointerTest, ARestingPressBecomesOneLongTouch) {
  Response b;
  std::uint32_t touches = 0;
  auto build = [&](Ui& ui) {
    b = ui.allocate_response({80, 40}, Sense::click_and_drag());
    touches += b.long_touched;
  };
  h.step(build);
  const Vec2 at = b.rect.center();
  h.move_to(at);
  h.touch_down();
  h.step(build);
  EXPECT_GT(h.output().platform.repaint_after, 0.0);  // asks for the frame that reports it
  EXPECT_LE(h.output().platform.repaint_after, 0.5);
  h.advance(0.3);
  h.step(build);
  EXPECT_EQ(touches, 0u);
  h.advance(0.3);
  h.move_to(at + Vec2{2, 0});  // within the drag threshold
  h.step(build);
  EXPECT_EQ(touches, 1u);
  h.advance(1.0);
  h.step(build);
  EXPECT_EQ(touches, 1u);  // once per press
  h.touch_up();
  h.step(build);
  EXPECT_FALSE(b.clicked());  // lifting the finger is no click
}

TEST_F(PointerTest, OnlyAFingerThatRestsMakesALongTouch) {
  // Each press is held 1 s in all, with the moves given on the way.
  struct Case {
    const char* name;
    bool finger;
    std::vector<Vec2> moves;  // offsets from the press, one frame each, 0.25 s apart
    bool long_touch;
  };
  const Case cases[] = {
      {"a finger at rest", true, {}, true},
      {"a finger within the drag threshold", true, {{2, 0}, {0, 2}}, true},
      {"a finger dragged", true, {{20, 0}, {40, 0}}, false},
      {"a finger dragged away and back", true, {{20, 0}, {0, 0}}, false},
      {"a mouse button held still", false, {}, false},
      {"a mouse button held, then dragged", false, {{0, 0}, {0, 0}, {20, 0}, {40, 0}}, false},
  };
  for (const Case& c : cases) {
    Harness fresh;
    fresh.ctx().set_text_layouter(test::make_fixed_font());
    Response b;
    std::uint32_t touches = 0;
    auto build = [&](Ui& ui) {
      b = ui.allocate_response({80, 40}, Sense::click_and_drag());
      touches += b.long_touched;
    };
    fresh.step(build);
    const Vec2 at = b.rect.center();
    fresh.move_to(at);
    c.finger ? fresh.touch_down() : fresh.press();
    fresh.step(build);
    double held = 0.0;
    for (const Vec2 d : c.moves) {
      fresh.advance(0.25);
      held += 0.25;
      fresh.move_to(at + d);
      fresh.step(build);
    }
    fresh.advance(1.0 - held);
    fresh.step(build);
    c.finger ? fresh.touch_up() : fresh.release();
    fresh.step(build);
    EXPECT_EQ(touches, c.long_touch ? 1u : 0u) << c.name;
  }
}

TEST_F(PointerTest, PressesInARowCountOneTwoThree) {
  Response b;
  auto build = [&](Ui& ui) { b = button(ui, "target"); };
  h.step(build);
  const Vec2 at = b.rect.center();
  struct Press {
    double wait;  // seconds before the press
    Vec2 offset;
    std::uint32_t count;
  };
  // Within the double-click time (0.3 s) and distance (6 points) the count grows to 3,
  // then starts again; too late or too far starts at 1.
  const Press presses[] = {{1.0, {0, 0}, 1}, {0.2, {0, 0}, 2}, {0.2, {3, 0}, 3}, {0.1, {0, 0}, 1},
                           {0.2, {0, 0}, 2}, {0.4, {0, 0}, 1}, {0.1, {0, 9}, 1}};
  for (const Press& p : presses) {
    h.advance(p.wait);
    h.click_at(at + p.offset);
    h.step(build);
    EXPECT_EQ(h.ctx().input().pointer.press_count, p.count) << "after " << p.wait << " s";
    EXPECT_TRUE(b.clicked());
    EXPECT_EQ(b.click_count, p.count);
    EXPECT_EQ(b.double_clicked, p.count == 2);
    EXPECT_EQ(b.triple_clicked, p.count == 3);
  }
  // The count belongs to one button: a secondary press starts again.
  h.advance(0.1);
  h.click_at(at, PointerButton::secondary);
  h.step(build);
  EXPECT_EQ(h.ctx().input().pointer.press_count, 1u);
  EXPECT_EQ(b.click_count, 0u);
  EXPECT_TRUE(b.clicked_secondary);
}

TEST_F(PointerTest, EveryClickOfAFrameReachesItsWidgetInOrder) {
  Response first, second;
  std::vector<int> clicks;
  auto build = [&](Ui& ui) {
    first = button(ui, "first");
    second = button(ui, "second");
    if (first.clicked()) clicks.push_back(1);
    if (second.clicked()) clicks.push_back(2);
  };
  h.step(build);
  // Two clicks and a key in one frame: the second click and what follows it wait for
  // the next frame, which is asked for at once.
  h.click_at(first.rect.center());
  h.click_at(second.rect.center());
  h.key_press(Key::a);
  bool key_seen = true;
  const FrameOutput& out = h.step([&](Ui& ui) {
    build(ui);
    key_seen = ui.ctx().input().key_pressed(Key::a);
  });
  EXPECT_EQ(out.platform.repaint_after, 0.0);
  EXPECT_EQ(clicks, std::vector<int>{1});
  EXPECT_FALSE(key_seen);
  h.step([&](Ui& ui) {
    build(ui);
    key_seen = ui.ctx().input().key_pressed(Key::a);
  });
  EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
  EXPECT_TRUE(key_seen);
  // A press and its release in one frame stay one click of that frame.
  h.click_at(first.rect.center());
  h.step(build);
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1}));
}

TEST_F(PointerTest, PressOriginLastsThroughTheFrameOfTheRelease) {
  Response r;
  auto build = [&](Ui& ui) { r = ui.allocate_response({200, 200}, Sense::click_and_drag()); };
  h.step(build);
  h.move_to({20, 30});
  h.press();
  h.move_to({60, 35});
  h.step(build);
  EXPECT_EQ(h.ctx().input().pointer.press_origin, (Vec2{20, 30}));
  h.release();
  h.step(build);
  EXPECT_TRUE(r.drag_stopped);
  EXPECT_EQ(h.ctx().input().pointer.press_origin, (Vec2{20, 30}));
  h.step(build);
  EXPECT_FALSE(h.ctx().input().pointer.press_origin);
  // A second button pressed during the gesture keeps the first one's origin.
  h.move_to({50, 50});
  h.press(PointerButton::middle);
  h.move_to({55, 55});
  h.press(PointerButton::primary);
  h.step(build);
  EXPECT_EQ(h.ctx().input().pointer.press_origin, (Vec2{50, 50}));
  h.release(PointerButton::primary);
  h.release(PointerButton::middle);
  h.step(build);
}

TEST_F(PointerTest, PressesAndReleasesAreToldPerButtonForTheirPassOnly) {
  std::array<bool, kPointerButtonCount> pressed{}, released{};
  auto build = [&](Ui& ui) {
    pressed = ui.ctx().input().pointer.pressed_now;
    released = ui.ctx().input().pointer.released_now;
  };
  h.move_to({20, 20});
  h.press(PointerButton::secondary);
  h.step(build);
  EXPECT_TRUE(pressed[1]);
  EXPECT_FALSE(pressed[0]);
  EXPECT_FALSE(released[1]);
  h.press(PointerButton::primary);
  h.release(PointerButton::secondary);
  h.step(build);
  EXPECT_TRUE(h.ctx().input().pointer.button_pressed(PointerButton::primary));
  EXPECT_TRUE(h.ctx().input().pointer.button_released(PointerButton::secondary));
  EXPECT_FALSE(pressed[1]);
  h.step(build);
  EXPECT_EQ(pressed, (std::array<bool, kPointerButtonCount>{}));
  EXPECT_EQ(released, (std::array<bool, kPointerButtonCount>{}));
  // A pass run again has seen its presses already.
  h.release(PointerButton::primary);
  std::vector<bool> seen;
  h.step([&](Ui& ui) {
    seen.push_back(ui.ctx().input().pointer.button_released(PointerButton::primary));
    if (ui.ctx().current_pass_index() == 0) ui.ctx().request_discard("again");
  });
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(PointerTest, KeyActivationIsToldApartFromAPointerClick) {
  Response r;
  std::size_t spaces_left = 9;
  auto build = [&](Ui& ui) {
    r = ui.allocate_response({100, 40}, Sense::click_only());
    spaces_left = ui.ctx().input_mut().consume_key_presses(Key::space);
  };
  h.step(build);
  h.click_at({10, 10});
  h.step(build);
  EXPECT_TRUE(r.clicked());
  EXPECT_FALSE(r.key_activated);
  ASSERT_TRUE(r.has_focus);
  // Activation takes one press; the widget may then take every other press of the key,
  // modified or not.
  h.key_press(Key::space);
  h.key_press(Key::space, Modifiers::shift_only());
  h.key_press(Key::space);
  h.step(build);
  EXPECT_TRUE(r.clicked());
  EXPECT_TRUE(r.key_activated);
  EXPECT_EQ(spaces_left, 2u);
  EXPECT_TRUE(r.union_with(Response{}).key_activated);
}

TEST_F(PointerTest, AnyButtonDragsAndTheResponseNamesIt) {
  Response r;
  auto build = [&](Ui& ui) { r = ui.allocate_response({200, 200}, Sense::drag_only()); };
  h.step(build);
  for (PointerButton b :
       {PointerButton::primary, PointerButton::secondary, PointerButton::middle}) {
    h.move_to({20, 20});
    h.press(b);
    h.step(build);
    h.move_to({40, 25});
    h.step(build);
    EXPECT_TRUE(r.drag_started_by(b));
    EXPECT_TRUE(r.dragged_by(b));
    EXPECT_EQ(r.drag_delta, (Vec2{20, 5}));
    h.release(b);
    h.step(build);
    EXPECT_TRUE(r.drag_stopped_by(b));
    EXPECT_FALSE(r.clicked_secondary);
  }
  // A press that begins and ends in one frame is still a press, not a drag.
  h.move_to({20, 20});
  h.press(PointerButton::secondary);
  h.release(PointerButton::secondary);
  h.step(build);
  EXPECT_FALSE(r.drag_started);
}

}  // namespace
}  // namespace ui

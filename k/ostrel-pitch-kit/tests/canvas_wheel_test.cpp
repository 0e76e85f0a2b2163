// Wheel and pinch navigation over the canvas: zoom factors and their caps, pinch
// thresholds, panning limits, what stays for the pitch scroll area, and the pointer
// outside the canvas.

#include "ostrel/pitch/canvas/canvas_wheel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/context.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

const ui::Modifiers kCtrl = ui::Modifiers::command_only();
const ui::Modifiers kAlt{true, false, false, false, false};
const ui::Modifiers kShift = ui::Modifiers::shift_only();

// A 600 x 400 canvas whose 500-point note area starts at x = 64.
struct WheelRig {
  ui::Harness h{{800.0f, 600.0f}};
  CanvasView view;
  double total = 10.0;
  ui::Rect rect{{0, 0}, {578, 400}};
  ui::Vec2 left_over;  // the scroll delta left after the canvas took its part

  void frame(ui::Vec2 pointer) {
    h.move_to(pointer);
    h.step([&](ui::Ui& ui) {
      const TimeView::Range r = view.time.visible_range(total);
      handle_canvas_wheel(ui.ctx(), rect, CanvasLayout::over(rect, r.start, r.window, 22.0f), total,
                          view);
      left_over = ui.ctx().input().scroll_delta;
    });
  }
  void wheel(ui::Vec2 delta, ui::Modifiers m, ui::Vec2 pointer = {64.0f, 200.0f}) {
    h.set_modifiers(m);
    h.wheel(delta, ui::WheelUnit::point);
    frame(pointer);
  }
};

TEST(CanvasWheel, CtrlWheelZoomsTimeWithinItsCaps) {
  struct Case {
    float dy;
    double factor;
  } cases[] = {{100.0f, 1.45}, {200.0f, 1.55}, {-50.0f, 0.775}, {-100.0f, 0.65}};
  for (const Case& c : cases) {
    WheelRig r;
    r.view.time.zoom = 4.0;
    r.wheel({0.0f, c.dy}, kCtrl);
    EXPECT_NEAR(r.view.time.zoom, 4.0 * c.factor, 1e-6) << c.dy;
    EXPECT_FLOAT_EQ(r.left_over.y, 0.0f);
  }
}

TEST(CanvasWheel, PinchZoomsAboveItsThreshold) {
  struct Case {
    float pinch;
    double zoom;
  } cases[] = {{1.0001f, 1.0}, {2.0f, 2.25}, {0.5f, 1.0}};
  for (const Case& c : cases) {
    WheelRig r;
    r.h.zoom(c.pinch, {300.0f, 200.0f});
    r.frame({300.0f, 200.0f});
    EXPECT_NEAR(r.view.time.zoom, c.zoom, 1e-5) << c.pinch;
  }
  WheelRig rows;  // with Shift the pinch zooms the rows
  rows.h.set_modifiers(kShift);
  rows.h.zoom(1.2f, {300.0f, 200.0f});
  rows.frame({300.0f, 200.0f});
  EXPECT_DOUBLE_EQ(rows.view.time.zoom, 1.0);
  EXPECT_FLOAT_EQ(rows.view.row_height, 22.0f * std::pow(1.2f, 1.35f));
}

TEST(CanvasWheel, PlainVerticalWheelIsLeftForThePitchScroll) {
  WheelRig r;
  r.view.time = {2.0, 1.0};
  r.wheel({0.0f, 40.0f}, {});
  EXPECT_FLOAT_EQ(r.left_over.y, 40.0f);
  EXPECT_DOUBLE_EQ(r.view.time.start, 1.0);
  EXPECT_DOUBLE_EQ(r.view.time.zoom, 2.0);
}

TEST(CanvasWheel, PanningStopsAtBothEnds) {
  WheelRig r;
  r.view.time = {2.0, 1.0};  // a 5 s window, 10 s take
  r.wheel({100.0f, 0.0f}, {});
  EXPECT_DOUBLE_EQ(r.view.time.start, 0.0);
  EXPECT_FLOAT_EQ(r.left_over.x, 0.0f);
  r.wheel({-2000.0f, 0.0f}, {});
  EXPECT_DOUBLE_EQ(r.view.time.start, 5.0);
  r.wheel({0.0f, 50.0f}, kShift);  // Shift pans by the vertical wheel
  EXPECT_DOUBLE_EQ(r.view.time.start, 4.5);
  EXPECT_FLOAT_EQ(r.left_over.y, 0.0f);

  WheelRig shorter;  // shorter than the least window: nothing to pan
  shorter.total = 0.2;
  shorter.wheel({-500.0f, 0.0f}, {});
  EXPECT_DOUBLE_EQ(shorter.view.time.start, 0.0);
}

TEST(CanvasWheel, AltWheelZoomsRowsAndOutsideNothingHappens) {
  WheelRig r;
  r.wheel({0.0f, 50.0f}, kAlt);
  EXPECT_FLOAT_EQ(r.view.row_height, 22.0f * 1.2f);
  EXPECT_TRUE(r.view.scroll_pending);

  WheelRig outside;
  outside.wheel({0.0f, 100.0f}, kCtrl, {700.0f, 200.0f});
  EXPECT_DOUBLE_EQ(outside.view.time.zoom, 1.0);
  EXPECT_FLOAT_EQ(outside.left_over.y, 100.0f);
}

}  // namespace
}  // namespace ostrel::pitch

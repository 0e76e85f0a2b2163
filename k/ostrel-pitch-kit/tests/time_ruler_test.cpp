// The time ruler through scripted input on the real toolkit: seeking by click and by a
// sideways drag, range selection with Shift, zooming by a vertical drag, clearing by a
// double click, the tick labels and the playhead marker.

#include "ostrel/pitch/canvas/time_ruler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// The canvas 150 points below the top of an 800 x 650 screen, so that the ruler can be
// dragged both up and down.
struct RulerRig {
  testing::CanvasFrame f{{800.0f, 650.0f}};
  CanvasInput input;
  CanvasView view;
  CanvasEvents events;

  RulerRig() {
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 10.0;
    frame();
    frame();
  }
  void frame() {
    f.step([&](ui::Ui& ui) {
      ui::Ui c = ui.child({{0, 150}, {800, 650}}, ui::Layout::top_down());
      CanvasResponse r = PitchCanvas::show(input, c, view);
      for (CanvasEvent& e : r.events) events.push_back(std::move(e));
    });
  }
  // Time to x on the ruler (notes 64..773 at zoom 1).
  CanvasLayout layout() const {
    const TimeView::Range r = view.time.visible_range(input.total);
    return CanvasLayout::over({{0, 150}, {787, 176}}, r.start, r.window, view.row_height);
  }
  ui::Vec2 at(double t) const { return {layout().x_of(t), 163.0f}; }
  void drag(ui::Vec2 from, ui::Vec2 to) {
    f.h.move_to(from);
    frame();
    f.h.press();
    frame();
    for (int i = 1; i <= 4; ++i) {
      f.h.move_to(from + (to - from) * (static_cast<float>(i) / 4.0f));
      frame();
    }
    f.h.release();
    frame();
  }
  template <class T>
  std::vector<T> of() const {
    std::vector<T> out;
    for (const CanvasEvent& e : events)
      if (const T* t = e.get<T>()) out.push_back(*t);
    return out;
  }
};

TEST(TimeRuler, Labels) {
  struct Case {
    double t;
    double step;
    const char* text;
  } cases[] = {{0.0, 0.25, "0.00s"},   {0.25, 0.25, "0.25s"},   {0.5, 0.25, "0.50s"},
               {60.0, 60.0, "1:00.0"}, {120.0, 60.0, "2:00.0"}, {65.0, 5.0, "1:05.0"},
               {0.5, 0.5, "0.5s"},     {5.0, 5.0, "5s"},        {75.5, 0.5, "1:15.5"}};
  for (const Case& c : cases) EXPECT_EQ(ruler_label(c.t, c.step), c.text) << c.t;

  RulerRig r;  // 10 s on 709 points: a 2 s step
  const auto s = r.f.strings();
  for (const char* label : {"0s", "2s", "4s", "10s"})
    EXPECT_EQ(std::count(s.begin(), s.end(), label), 1) << label;
  EXPECT_EQ(std::count(s.begin(), s.end(), "1s"), 0);
  EXPECT_EQ(std::count(s.begin(), s.end(), r.input.texts.ruler_caption), 1);
}

TEST(TimeRuler, ClickAndSidewaysDragSeek) {
  RulerRig r;
  r.f.h.click_at(r.at(4.0));
  r.frame();
  ASSERT_EQ(r.of<CanvasEvent::Seek>().size(), 1u);
  EXPECT_NEAR(r.of<CanvasEvent::Seek>()[0].time, 4.0, 0.02);
  r.events.clear();
  r.drag(r.at(2.0), r.at(6.0));
  const auto seeks = r.of<CanvasEvent::Seek>();
  ASSERT_FALSE(seeks.empty());
  EXPECT_NEAR(seeks.back().time, 6.0, 0.02);
  EXPECT_FALSE(r.view.drag);
  EXPECT_DOUBLE_EQ(r.view.time.zoom, 1.0);
}

TEST(TimeRuler, DoubleClickClearsEvenWithoutARange) {
  RulerRig r;
  r.f.h.click_at(r.at(3.0));
  r.frame();
  r.f.h.click_at(r.at(3.0));
  r.frame();
  const auto ranges = r.of<CanvasEvent::SetRange>();
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_FALSE(ranges[0].set);
  EXPECT_EQ(r.of<CanvasEvent::Seek>().size(), 1u);  // only the first click seeks
}

TEST(TimeRuler, ShiftDragSelectsARange) {
  // The selection starts where the drag is first reported, 6 points (the toolkit's
  // threshold) from the press.
  struct Case {
    double from;
    double to;  // below 0: left of the take start
    bool set;
  } cases[] = {{2.0, 5.0, true}, {5.0, 2.0, true}, {3.0, 3.1, false}, {3.0, -1.0, true}};
  for (const Case& c : cases) {
    RulerRig r;
    r.f.h.set_modifiers(ui::Modifiers::shift_only());
    const ui::Vec2 a = r.at(c.from);
    const ui::Vec2 b = r.at(c.to);
    const ui::Vec2 first = a + ui::Vec2{c.to > c.from ? 6.0f : -6.0f, 0.0f};
    const CanvasLayout l = r.layout();
    const double t0 = std::max(0.0, l.time_at_x(first.x));
    const double t1 = std::max(0.0, l.time_at_x(b.x));
    r.f.h.move_to(a);
    r.frame();
    r.f.h.press();
    r.frame();
    r.f.h.move_to(first);
    r.frame();
    ASSERT_TRUE(r.view.drag && r.view.drag->get<DragPreview::RulerSelect>());
    r.f.h.move_to((first + b) * 0.5f);
    r.frame();
    r.f.h.move_to(b);
    r.frame();
    r.f.h.release();
    r.frame();
    const auto ranges = r.of<CanvasEvent::SetRange>();
    EXPECT_TRUE(r.of<CanvasEvent::Seek>().empty());
    EXPECT_FALSE(r.view.drag);
    if (!c.set) {
      EXPECT_TRUE(ranges.empty()) << c.to;
      continue;
    }
    ASSERT_EQ(ranges.size(), 1u) << c.to;
    EXPECT_TRUE(ranges[0].set);
    EXPECT_NEAR(ranges[0].low, std::min(t0, t1), 1e-6);
    EXPECT_NEAR(ranges[0].high, std::max(t0, t1), 1e-6);
    if (c.to < 0.0) {
      EXPECT_DOUBLE_EQ(ranges[0].low, 0.0);
    }
  }
}

TEST(TimeRuler, VerticalDragZoomsAboutThePress) {
  struct Case {
    float dy;
    double zoom;
    bool editable;
  } cases[] = {{140.0f, 4.0, true}, {-140.0f, 1.0, true}, {70.0f, 2.0, true}, {140.0f, 4.0, false}};
  for (const Case& c : cases) {
    RulerRig r;
    r.input.editable = c.editable;
    const ui::Vec2 from = r.at(5.0);
    r.f.h.move_to(from);
    r.frame();
    r.f.h.press();
    r.frame();
    for (int i = 1; i <= 4; ++i) {
      r.f.h.move_to(from + ui::Vec2{0.0f, c.dy * static_cast<float>(i) / 4.0f});
      r.frame();
      // Once the zoom has begun, also over the notes below the ruler.
      if (i >= 2) {
        EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_vertical) << c.dy << " " << i;
      }
    }
    r.f.h.release();
    r.frame();
    EXPECT_NEAR(r.view.time.zoom, c.zoom, 1e-9) << c.dy;
    EXPECT_FALSE(r.view.drag);
    EXPECT_TRUE(r.of<CanvasEvent::Seek>().empty());
    // The pressed time stays in place.
    const TimeView::Range w = r.view.time.visible_range(r.input.total);
    EXPECT_NEAR(w.start + 0.5 * w.window, 5.0, 0.02);
  }
}

TEST(TimeRuler, PlayheadMarkerHidesLeftOfTheNotes) {
  for (double playhead : {1.0, 6.0}) {
    RulerRig r;
    r.view.time = {2.0, 5.0};  // 5..10 s
    r.input.playhead = playhead;
    r.frame();
    std::size_t triangles = 0;
    for (const auto& p : r.f.shapes_of<ui::PathShape>())
      if (p.points.size() == 3 && p.fill == rgb(241, 245, 249)) ++triangles;
    EXPECT_EQ(triangles, playhead < 5.0 ? 0u : 1u) << playhead;
  }
}

}  // namespace
}  // namespace ostrel::pitch

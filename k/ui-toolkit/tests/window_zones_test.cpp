// The hit test of an undecorated window: edges before drag areas, the kept-out
// window buttons, and the zones a frame records through the context.

#include "ui/window_zones.h"

#include <gtest/gtest.h>

#include "ui/harness.h"

namespace ui {
namespace {

TEST(WindowHit, EdgesWinOverDragAreasExceptWhereKeptOut) {
  WindowZones z;
  z.resize_edges = true;
  z.drag = {Rect{{0.0f, 0.0f}, {400.0f, 26.0f}}};
  z.keep_out = Rect{{300.0f, 0.0f}, {355.0f, 26.0f}};
  const Vec2 size{400.0f, 300.0f};
  struct Case {
    Vec2 at;
    WindowHitAnswer expected;
  };
  const Case cases[] = {
      {{12.0f, 12.0f}, {WindowHit::resize, ResizeEdge::north_west}},
      {{13.0f, 5.0f}, {WindowHit::resize, ResizeEdge::north}},
      {{13.0f, 8.0f}, {WindowHit::drag, ResizeEdge::north}},
      {{388.0f, 288.0f}, {WindowHit::resize, ResizeEdge::south_east}},
      {{388.0f, 12.0f}, {WindowHit::resize, ResizeEdge::north_east}},
      {{5.0f, 290.0f}, {WindowHit::resize, ResizeEdge::south_west}},
      {{7.0f, 150.0f}, {WindowHit::resize, ResizeEdge::west}},
      {{393.0f, 150.0f}, {WindowHit::resize, ResizeEdge::east}},
      {{200.0f, 293.0f}, {WindowHit::resize, ResizeEdge::south}},
      {{8.0f, 150.0f}, {}},
      // No edge over the window buttons; leaving them out of a drag area is the
      // caller's.
      {{320.0f, 2.0f}, {WindowHit::drag, ResizeEdge::north}},
      {{200.0f, 150.0f}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(window_hit(z, c.at, size), c.expected) << c.at.x << ", " << c.at.y;

  z.resize_edges = false;  // maximised
  EXPECT_EQ(window_hit(z, {2.0f, 150.0f}, size), WindowHitAnswer{});
  EXPECT_EQ(window_hit(z, {2.0f, 2.0f}, size).hit, WindowHit::drag);
}

TEST(WindowHit, AFrameRecordsItsZonesOnceEach) {
  Harness h;
  const Rect row{{0.0f, 0.0f}, {200.0f, 26.0f}};
  const FrameOutput& out = h.step([&](Ui& ui) {
    ui.ctx().add_window_drag_area(row);
    ui.ctx().add_window_drag_area(row);
    ui.ctx().add_window_drag_area(Rect::nothing());
    ui.ctx().set_window_resize_edges(12.0f, 7.0f, std::nullopt);
  });
  EXPECT_EQ(out.platform.window_zones.drag, std::vector<Rect>{row});
  EXPECT_TRUE(out.platform.window_zones.resize_edges);
  // The next frame starts without zones.
  EXPECT_EQ(h.step([](Ui&) {}).platform.window_zones, WindowZones{});
}

}  // namespace
}  // namespace ui

// The canvas's scroll bars: thumb geometry at its limits, and through scripted input on
// the real toolkit the edge zooms, thumb moves, track jumps, double clicks and cursors.

#include "ostrel/pitch/canvas/scroll_bars.h"

#include <gtest/gtest.h>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "support/canvas_frame.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

TEST(ScrollBarGeometry, VerticalThumbLimits) {
  CanvasView view;
  // Content no taller than the viewport: the thumb fills the track at the top.
  view.scroll_offset = 50.0f;
  VerticalThumb t = vertical_thumb({{0, 10}, {13, 310}}, 300.0f, 200.0f, view);
  EXPECT_FLOAT_EQ(t.thumb.min.y, 10.0f);
  EXPECT_FLOAT_EQ(t.thumb.max.y, 310.0f);
  EXPECT_FLOAT_EQ(t.offset, 0.0f);
  // A track under 24 points: the thumb is as long as the track.
  view.scroll_offset = 0.0f;
  t = vertical_thumb({{0, 0}, {13, 18}}, 300.0f, 3000.0f, view);
  EXPECT_FLOAT_EQ(t.thumb.height(), 18.0f);
  // A pending request is what the thumb shows; offsets beyond the content clamp.
  view.scroll_pending = true;
  view.scroll_request = 9000.0f;
  t = vertical_thumb({{0, 0}, {13, 300}}, 300.0f, 1200.0f, view);
  EXPECT_FLOAT_EQ(t.thumb.height(), 75.0f);
  EXPECT_FLOAT_EQ(t.thumb.max.y, 300.0f);
  EXPECT_FLOAT_EQ(t.offset, 900.0f);
  EXPECT_FLOAT_EQ(t.thumb.min.x, 2.0f);
  EXPECT_FLOAT_EQ(t.thumb.max.x, 11.0f);
}

TEST(ScrollBarGeometry, HorizontalThumbLimits) {
  CanvasView view;
  const ui::Rect bar{{0, 0}, {600, 13}};
  HorizontalThumb h = horizontal_thumb(bar, 10.0, view);
  EXPECT_FLOAT_EQ(h.track_left, 64.0f);
  EXPECT_FLOAT_EQ(h.track_right, 586.0f);
  EXPECT_FLOAT_EQ(h.thumb.min.x, 64.0f);
  EXPECT_FLOAT_EQ(h.thumb.max.x, 586.0f);
  EXPECT_FALSE(h.zoomed);
  view.time = {24.0, 100.0};  // the least window, at the end
  h = horizontal_thumb(bar, 10.0, view);
  EXPECT_FLOAT_EQ(h.thumb.max.x, 586.0f);
  EXPECT_FLOAT_EQ(h.thumb.width(), 22.0f);  // the least thumb
  EXPECT_TRUE(h.zoomed);
  // A bar too narrow for the key column keeps a 32-point track.
  h = horizontal_thumb({{0, 0}, {70, 13}}, 10.0, view);
  EXPECT_FLOAT_EQ(h.track_right - h.track_left, 32.0f);
}

// An 800 x 500 canvas: the vertical bar is x 787..800 over y 26..487, the horizontal
// bar y 487..500 with its track x 64..773.
struct BarRig {
  testing::CanvasFrame f{{800.0f, 500.0f}};
  CanvasInput input;
  CanvasView view;

  BarRig() {
    input.base_id = ui::Id::from("pitch-canvas");
    input.total = 10.0;
    frame();
    frame();
  }
  void frame() {
    f.step([&](ui::Ui& ui) { PitchCanvas::show(input, ui, view); });
  }
  void drag(ui::Vec2 from, ui::Vec2 to) {
    f.h.move_to(from);
    frame();
    f.h.press();
    frame();
    for (int i = 1; i <= 5; ++i) {
      f.h.move_to(from + (to - from) * (static_cast<float>(i) / 5.0f));
      frame();
    }
    f.h.release();
    frame();
  }
  void double_click(ui::Vec2 p) {
    f.h.click_at(p);
    frame();
    f.h.click_at(p);
    frame();
  }
  VerticalThumb vthumb() const {
    return vertical_thumb({{787, 26}, {800, 487}}, 461.0f,
                          std::fmax(461.0f, 73.0f * view.row_height), view);
  }
  HorizontalThumb hthumb() const { return horizontal_thumb({{0, 487}, {787, 500}}, 10.0, view); }
};

TEST(ScrollBars, VerticalEdgesZoomTheRowsAboutTheMiddle) {
  struct Case {
    float rows;
    bool top_edge;
    float dy;
    float expected;
  } cases[] = {{22.0f, true, 75.0f, 44.0f},
               {30.0f, true, 75.0f, 44.0f},
               {22.0f, true, -75.0f, 12.0f},
               {22.0f, false, -75.0f, 44.0f},
               {16.0f, false, 37.5f, 16.0f / std::sqrt(2.0f)}};
  for (const Case& c : cases) {
    BarRig r;
    r.view.row_height = c.rows;
    r.view.centred = true;
    r.frame();
    const VerticalThumb t = r.vthumb();
    const float offset = r.view.scroll_offset;
    const ui::Vec2 edge{793.0f, c.top_edge ? t.thumb.min.y + 2.0f : t.thumb.max.y - 2.0f};
    r.drag(edge, edge + ui::Vec2{0.0f, c.dy});
    const float expected = clamp_value(c.expected, 12.0f, 44.0f);
    EXPECT_NEAR(r.view.row_height, expected, 1e-3f) << c.rows << " " << c.dy;
    // The pitch at the viewport's middle stays there.
    r.frame();
    const float middle_before = (offset + 230.5f) / c.rows;
    const float middle_after = (r.view.scroll_offset + 230.5f) / r.view.row_height;
    if (r.view.scroll_offset > 0.0f) {
      EXPECT_NEAR(middle_after, middle_before, 0.05f) << c.rows;
    }
  }
}

TEST(ScrollBars, VerticalThumbMovesTrackJumpsAndDoubleClickRefits) {
  BarRig r;
  r.view.centred = true;
  r.frame();
  VerticalThumb t = r.vthumb();
  ASSERT_FLOAT_EQ(t.offset, 0.0f);
  const ui::Vec2 mid{793.0f, t.thumb.center().y};
  r.drag(mid, mid + ui::Vec2{0.0f, t.travel / 2.0f});
  r.frame();
  EXPECT_NEAR(r.view.scroll_offset, t.scrollable / 2.0f, 1.0f);
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::grab);  // resting over the thumb

  // A click on the track near the bottom: that part of the content comes to the middle.
  r.f.h.click_at({793.0f, 480.0f});
  r.frame();
  r.frame();
  const float content = 73.0f * 22.0f;
  EXPECT_NEAR(r.view.scroll_offset,
              std::fmin((480.0f - 26.0f) / 461.0f * content - 230.5f, content - 461.0f), 1.0f);

  r.view.row_height = 30.0f;
  r.double_click({793.0f, 480.0f});
  EXPECT_FLOAT_EQ(r.view.row_height, 22.0f);
  EXPECT_FALSE(r.view.centred);
}

TEST(ScrollBars, HorizontalAtZoomOneIgnoresTrackAndShowsNoGrab) {
  BarRig r;
  const HorizontalThumb h = r.hthumb();
  EXPECT_FLOAT_EQ(h.thumb.min.x, 64.0f);
  EXPECT_FLOAT_EQ(h.thumb.max.x, 773.0f);
  r.f.h.move_to({400.0f, 493.0f});
  r.frame();
  EXPECT_NE(r.f.cursor(), ui::CursorIcon::grab);
  bool muted = false;
  const ui::Color32 fill = at_percent(r.f.theme().text_muted, 36.0f);
  for (const auto& s : r.f.shapes_of<ui::RectShape>())
    if (s.rect == h.thumb && s.fill == fill) muted = true;
  EXPECT_TRUE(muted);
  r.f.h.click_at({400.0f, 493.0f});
  r.frame();
  EXPECT_DOUBLE_EQ(r.view.time.start, 0.0);
  EXPECT_DOUBLE_EQ(r.view.time.zoom, 1.0);
  // Near an edge the resize cursor shows even at zoom 1.
  r.f.h.move_to({68.0f, 493.0f});
  r.frame();
  EXPECT_EQ(r.f.cursor(), ui::CursorIcon::resize_horizontal);
}

TEST(ScrollBars, HorizontalEdgesStopAtTheLeastWindow) {
  struct Case {
    double total;
    double window;  // the least window
  } cases[] = {{10.0, 10.0 / 24.0}, {4.0, 0.25}, {100.0, 100.0 / 24.0}};
  for (const Case& c : cases) {
    BarRig r;
    r.input.total = c.total;
    r.frame();
    // The left edge dragged far past the right one.
    r.drag({66.0f, 493.0f}, {790.0f, 493.0f});
    const TimeView::Range w = r.view.time.visible_range(c.total);
    EXPECT_NEAR(w.window, c.window, 1e-9) << c.total;
    EXPECT_NEAR(w.start, c.total - c.window, 1e-9) << c.total;
    // The right edge dragged onto the left keeps the start.
    BarRig q;
    q.input.total = c.total;
    q.frame();
    q.drag({771.0f, 493.0f}, {10.0f, 493.0f});
    const TimeView::Range v = q.view.time.visible_range(c.total);
    EXPECT_NEAR(v.window, c.window, 1e-9) << c.total;
    EXPECT_DOUBLE_EQ(v.start, 0.0);
  }
}

TEST(ScrollBars, HorizontalMovesJumpsAndDoubleClickShowsTheWholeTake) {
  BarRig r;
  r.view.time = {2.0, 0.0};  // 0..5 s of 10
  r.frame();
  HorizontalThumb h = r.hthumb();
  const ui::Vec2 mid{h.thumb.center().x, 493.0f};
  r.drag(mid, mid + ui::Vec2{709.0f / 4.0f, 0.0f});
  EXPECT_NEAR(r.view.time.start, 2.5, 1e-4);
  const ui::Vec2 moved{r.hthumb().thumb.center().x, 493.0f};
  r.drag(moved, moved + ui::Vec2{709.0f, 0.0f});  // stops at the end
  EXPECT_NEAR(r.view.time.start, 5.0, 1e-9);

  // A click on the track left of the thumb centres the window there.
  r.f.h.click_at({64.0f + 709.0f * 0.3f, 493.0f});
  r.frame();
  EXPECT_NEAR(r.view.time.start, 0.5, 1e-4);
  // A click inside the thumb (a second later, so no double click) does nothing.
  r.f.h.advance(1.0);
  h = r.hthumb();
  r.f.h.click_at({h.thumb.center().x, 493.0f});
  r.frame();
  EXPECT_NEAR(r.view.time.start, 0.5, 1e-4);

  r.double_click({100.0f, 493.0f});
  EXPECT_DOUBLE_EQ(r.view.time.zoom, 1.0);
  EXPECT_DOUBLE_EQ(r.view.time.start, 0.0);
}

}  // namespace
}  // namespace ostrel::pitch

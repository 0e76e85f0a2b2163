// The view held steady over a zoom change and following the cursor, inside a real
// scroll area: where the contents' origin lands frame after frame.

#include "ostrel/notation/staff/zoom.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/containers.h"
#include "ui/harness.h"

namespace ostrel::notation {
namespace {

using Systems = std::vector<engrave::StaffSystem>;

// Systems of two measures, each measure `w` wide and each system `h` high.
Systems grid(std::size_t systems, float w, float h) {
  Systems out(systems);
  for (std::size_t k = 0; k < systems; ++k) {
    out[k].top_y = static_cast<float>(k) * h;
    out[k].bottom_y = out[k].top_y + h;
    out[k].right_x = 2 * w;
    for (std::uint64_t j = 0; j < 2; ++j) {
      engrave::SystemMeasure m;
      m.span_index = 2 * k + j;
      m.left_x = static_cast<float>(j) * w;
      m.right_x = m.left_x + w;
      m.top_y = out[k].top_y;
      m.bottom_y = out[k].bottom_y;
      out[k].measures.push_back(m);
    }
  }
  return out;
}

struct Scroller {
  ui::Harness h{{400, 150}};
  ui::Vec2 origin;
  ui::Vec2 content{2000, 2000};
  // One frame: the contents report their origin before `body` runs.
  void frame(const std::function<void(ui::Ui&, ui::Vec2)>& body) {
    h.step([&](ui::Ui& ui) {
      ui::ScrollArea::both().show(ui, [&](ui::Ui& inner) {
        origin = inner.max_rect().min;
        if (body) body(inner, origin);
        inner.allocate_space(content);
      });
    });
  }
  void settle() { frame({}), frame({}); }
};

TEST(ZoomAnchor, ThePointUnderThePointerStaysAcrossSteps) {
  Scroller v;
  v.settle();
  const Systems one = grid(2, 100, 100), two = grid(2, 200, 200), three = grid(2, 300, 300);
  v.h.move_to({150, 50});
  v.frame([&](ui::Ui& ui, ui::Vec2 o) { keep_zoom_anchor(ui, PreviousLayout{&one, o}, two, o); });
  v.frame({});
  EXPECT_FLOAT_EQ(v.origin.x + 300, 150);  // span 1, halfway across and down
  EXPECT_FLOAT_EQ(v.origin.y + 100, 50);
  // A second step with the pointer moved less than a point keeps the first anchor.
  v.h.move_to({150.5f, 50});
  v.frame([&](ui::Ui& ui, ui::Vec2 o) { keep_zoom_anchor(ui, PreviousLayout{&two, o}, three, o); });
  v.frame({});
  EXPECT_FLOAT_EQ(v.origin.x + 450, 150);
  EXPECT_FLOAT_EQ(v.origin.y + 150, 50);
  // A frame without a zoom change forgets it and moves nothing.
  const ui::Vec2 before = v.origin;
  v.frame([&](ui::Ui& ui, ui::Vec2 o) { keep_zoom_anchor(ui, std::nullopt, three, o); });
  v.frame({});
  EXPECT_EQ(v.origin, before);
}

TEST(ZoomAnchor, WithThePointerOutsideTheMiddleStays) {
  Scroller v;
  v.settle();
  v.h.pointer_gone();
  const Systems one = grid(2, 200, 100), two = grid(2, 400, 200);
  v.frame([&](ui::Ui& ui, ui::Vec2 o) { keep_zoom_anchor(ui, PreviousLayout{&one, o}, two, o); });
  v.frame({});
  // The middle (200, 75) was span 0 at (1, 0.75): now at (400, 150).
  EXPECT_FLOAT_EQ(v.origin.x + 400, 200);
  EXPECT_FLOAT_EQ(v.origin.y + 150, 75);
}

struct Follow {
  Scroller v;
  FollowState state;
  Systems systems = grid(3, 300, 120);
  engrave::NotationPlacement placement;
  Follow() {
    v.content = {600, 360};
    v.settle();
  }
  void at(std::uint64_t span, float fraction, bool zoom_changed = false) {
    v.frame([&](ui::Ui& ui, ui::Vec2 o) {
      follow_cursor(ui, state, span, fraction, systems, placement, 8.5f, 600, o, zoom_changed);
    });
    v.frame({});
  }
};

TEST(FollowCursor, InsideAFittingMeasureNeverSideways) {
  Follow f;
  for (float fraction : {0.1f, 0.5f, 0.9f}) {
    f.at(0, fraction);
    EXPECT_FLOAT_EQ(f.v.origin.x, 0) << fraction;
  }
  f.at(1, 0.1f);  // the next measure, 300..600, lies beyond the view's 400
  EXPECT_LT(f.v.origin.x, 0);
  f.at(1, 0.6f);
  const float x = f.v.origin.x;
  f.at(1, 0.9f);
  EXPECT_FLOAT_EQ(f.v.origin.x, x);
}

TEST(FollowCursor, NewSystemsScrollDownAndAWidthChangeCountsAsNew) {
  Follow f;
  f.at(0, 0.5f);
  EXPECT_EQ(f.state.system, 0u);
  f.at(4, 0.1f);  // the third system, below the view
  EXPECT_EQ(f.state.system, 2u);
  EXPECT_GE(f.v.origin.y + 240, 0);  // the whole system is in view
  EXPECT_LE(f.v.origin.y + 360, 150);
  EXPECT_LT(f.v.origin.y, 0);
  f.state.width = 123;
  f.at(4, 0.2f);
  EXPECT_EQ(f.state.width, 400);
  EXPECT_EQ(f.state.system, 2u);
}

TEST(FollowCursor, NothingFollowsInAZoomChangeFrame) {
  Follow f;
  f.at(0, 0.5f);
  f.at(4, 0.1f, true);
  EXPECT_FLOAT_EQ(f.v.origin.y, 0);
  EXPECT_FLOAT_EQ(f.v.origin.x, 0);
  f.at(99, 0.1f);  // beyond every system: nothing
  EXPECT_FLOAT_EQ(f.v.origin.y, 0);
}

}  // namespace
}  // namespace ostrel::notation

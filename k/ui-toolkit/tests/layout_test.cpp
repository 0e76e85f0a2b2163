// Wrapping rows and the scroll areas' wheel options.

#include <gtest/gtest.h>

#include <cmath>

#include <map>

#include "support/fixed_font.h"
#include "ui/containers.h"
#include "ui/harness.h"

namespace ui {
namespace {

// GoogleTest builds a new fixture for each test, so scroll offsets and other harness state don't
// leak between them. The fixed font is set before any frame runs.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() { h.ctx().set_text_layouter(test::make_fixed_font()); }
  Harness h;
};

// Items of one row share their top; returns how many items each row holds, in order.
std::vector<int> items_per_row(const std::vector<Rect>& items) {
  // The map sorts by top edge, which yields the rows from top to bottom. Keys are compared
  // exactly, so items of a row must have identical tops, not merely close ones.
  std::map<float, int> rows;
  for (const Rect& r : items) ++rows[r.min.y];
  std::vector<int> out;
  for (const auto& [y, n] : rows) out.push_back(n);
  return out;
}

TEST_F(LayoutTest, WrappingRowMovesItemsThatDoNotFitToANewRow) {
  struct Case {
    float width;
    std::vector<float> items;
    std::vector<int> per_row;
  };
  // An item fits while the widths plus the 8-point gaps stay within the row, with no gap counted
  // after the last one. At 303 the fourth item would end at 304 and wraps. At 50 the 20-wide item
  // can't join its neighbor either, since 70 + 8 + 20 = 98.
  const Case cases[] = {
      {310, std::vector<float>(10, 70.0f), {4, 4, 2}},  // 4 x 70 + 3 x 8 = 304
      {304, std::vector<float>(5, 70.0f), {4, 1}},      // exactly full
      {303, std::vector<float>(5, 70.0f), {3, 2}},
      {50, {70, 20, 70}, {1, 1, 1}},  // an item wider than the row stands alone
      {310, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Rect> placed;
    Rect used;
    h.step([&](Ui& ui) {
      // Set before the child is made, so that the child and its rows work with these gaps.
      ui.style_mut().spacing.item_spacing = {8, 6};
      Ui box = ui.child(Rect::from_min_size({10, 10}, {c.width, 500}), Layout::top_down());
      used = box.horizontal_wrapped([&](Ui& row) {
                  for (float w : c.items)
                    placed.push_back(row.allocate_space({w, w == 20.0f ? 10.0f : 24.0f}));
                })
                 .rect;
    });
    EXPECT_EQ(items_per_row(placed), c.per_row) << "width " << c.width;
    for (const Rect& r : placed) {
      EXPECT_GE(r.min.x, 10.0f);
      // Items wider than the row must overflow and are exempt. The tolerance absorbs float error
      // from summing widths and gaps.
      if (r.width() <= c.width) {
        EXPECT_LE(r.max.x, 10.0f + c.width + 1e-3f);
      }
    }
    // per_row[0] doubles as the index of the second row's first item. The size test leaves out the
    // 50-wide case, whose first item is followed by a lower one; in the remaining cases all items
    // are 24 high.
    if (placed.size() > 4 && c.per_row.size() > 1) {
      // The second row starts at the left, the row spacing below the tallest of the first.
      EXPECT_EQ(placed[c.per_row[0]].min.x, 10.0f);
      EXPECT_EQ(placed[c.per_row[0]].min.y, 10.0f + 24.0f + 6.0f);
    }
    // back() on an empty vector is undefined, so the case without items stops here.
    if (!placed.empty()) {
      EXPECT_EQ(used.max.y, placed.back().max.y);
    }
  }
}

TEST_F(LayoutTest, RightToLeftRowsWrapFromTheRightEdge) {
  std::vector<Rect> placed;
  h.step([&](Ui& ui) {
    ui.style_mut().spacing.item_spacing = {10, 4};
    Ui row = ui.child(Rect::from_min_size({0, 0}, {100, 100}),
                      Layout::right_to_left(Align::min).with_main_wrap(true));
    // The first item spans 60 to 100 and the second 10 to 50. A third would begin at -40, so it
    // wraps back to the right edge, at y = 20 + 4 = 24.
    for (int i = 0; i < 3; ++i) placed.push_back(row.allocate_space({40, 20}));
  });
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].max.x, 100.0f);
  EXPECT_EQ(placed[1].max.x, 50.0f);
  EXPECT_EQ(placed[2].max.x, 100.0f);
  EXPECT_EQ(placed[2].min.y, 24.0f);
}

// A 100 x 100 area over contents of 400 x 400, scrolled by this frame's wheel.
struct ScrollFixture {
  ScrollArea area = ScrollArea::both();
  ScrollAreaOutput out{};
  void operator()(Ui& ui) {
    // Builds from a copy, so the configured area stays the same from frame to frame.
    out = ScrollArea(area).max_height(100).max_width(100).show(ui, [](Ui& inner) {
      inner.allocate_space({400, 400});
    });
  }
};

TEST_F(LayoutTest, ForcedOffsetIgnoresTheWheelAndShiftTurnsItSideways) {
  struct Case {
    const char* what;
    ScrollArea area;
    Modifiers mods;
    Vec2 wheel;     // lines
    Vec2 expected;  // offset after the frame
    Vec2 left;      // scroll delta left for the areas around
  };
  // One wheel line is 40 points, and turning by -1 raises the offset by 40. An area takes from the
  // delta only what it uses: a forced offset, a disabled wheel or an axis that doesn't scroll
  // leaves it whole for the areas around.
  const Case cases[] = {
      {"plain", ScrollArea::both(), {}, {0, -1}, {0, 40}, {0, 0}},
      {"forced", ScrollArea::both().scroll_offset({30, 50}), {}, {0, -1}, {30, 50}, {0, -40}},
      {"no wheel", ScrollArea::both().wheel_scrolling(false), {}, {-1, -1}, {0, 0}, {-40, -40}},
      {"horizontal", ScrollArea::horizontal(), {}, {0, -1}, {0, 0}, {0, -40}},
      {"horizontal, shift wheel off",
       ScrollArea::horizontal(),
       Modifiers::shift_only(),
       {0, -1},
       {0, 0},
       {0, -40}},
      {"shift wheel",
       ScrollArea::horizontal().shift_wheel_horizontal(true),
       Modifiers::shift_only(),
       {0, -1},
       {40, 0},
       {0, 0}},
      {"shift wheel without shift",
       ScrollArea::horizontal().shift_wheel_horizontal(true),
       {},
       {0, -1},
       {0, 0},
       {0, -40}},
  };
  for (const Case& c : cases) {
    // A harness per case, so no offset is remembered from the case before.
    Harness hh;
    ScrollFixture f{c.area};
    Vec2 left;
    auto build = [&](Ui& ui) {
      f(ui);
      // Read after the area has run; earlier it would still hold the full delta.
      left = ui.ctx().input().scroll_delta;
    };
    // The pointer can be placed over the area only once a frame has reported inner_rect.
    hh.run_frames(2, build);
    hh.move_to(f.out.inner_rect.center());
    hh.set_modifiers(c.mods);
    hh.wheel(c.wheel);
    hh.step(build);
    EXPECT_EQ(f.out.offset, c.expected) << c.what;
    EXPECT_EQ(left, c.left) << c.what;
  }
}

TEST_F(LayoutTest, AreaWithoutAutoShrinkKeepsItsRoom) {
  ScrollAreaOutput shrunk, full;
  // Both areas hold the same 40-high contents under a limit of 300, so only auto_shrink can
  // account for the different heights. The salts keep their ids apart.
  h.run_frames(2, [&](Ui& ui) {
    shrunk = ScrollArea::vertical().id_salt("a").max_height(300).show(ui, [](Ui& in) {
      in.allocate_space({50, 40});
    });
    full =
        ScrollArea::vertical().id_salt("b").max_height(300).auto_shrink(false).show(ui, [](Ui& in) {
          in.allocate_space({50, 40});
        });
  });
  EXPECT_EQ(shrunk.inner_rect.height(), 40.0f);
  EXPECT_EQ(full.inner_rect.height(), 300.0f);
}

// A row asking to be seen scrolls the area around it by the least amount, and only
// that area: the one around it keeps its offset.
TEST_F(LayoutTest, ScrollToRectMovesTheInnermostAreaJustEnough) {
  std::optional<int> wanted;
  ScrollAreaOutput inner, outer;
  auto build = [&](Ui& ui) {
    outer = ScrollArea::vertical().id_salt("outer").max_height(200).show(ui, [&](Ui& o) {
      inner = ScrollArea::vertical().id_salt("inner").max_height(100).show(o, [&](Ui& in) {
        for (int i = 0; i < 20; ++i) {
          const Rect r = in.allocate_space({50, 20});
          // An empty optional equals no index, so the first frames ask for nothing. Later the
          // request repeats in both frames of a run; once the row is in view, the repeat must not
          // move it further.
          if (wanted == i) in.ctx().scroll_to_rect(r);
        }
      });
      // Makes the outer contents taller than its 200 limit. Without room to scroll, its offset of
      // 0 would prove nothing.
      o.allocate_space({50, 400});
    });
  };
  h.run_frames(2, build);
  // Rows are 20 high with the default item spacing between them.
  const float step = 20.0f + h.ctx().style()->spacing.item_spacing.y;
  wanted = 10;  // bottom edge comes to the viewport's bottom
  h.run_frames(2, build);
  // Row 10 ends at 10 * step + 20; taking off the viewport's 100 gives the smallest offset that
  // shows it whole.
  EXPECT_FLOAT_EQ(inner.offset.y, 10 * step + 20.0f - 100.0f);
  wanted = 9;  // already in view: no movement
  h.run_frames(2, build);
  EXPECT_FLOAT_EQ(inner.offset.y, 10 * step + 20.0f - 100.0f);
  wanted = 2;  // above: its top comes to the viewport's top
  h.run_frames(2, build);
  EXPECT_FLOAT_EQ(inner.offset.y, 2 * step);
  EXPECT_EQ(outer.offset.y, 0.0f);
}

TEST_F(LayoutTest, ContentsMoveByADeltaInTheInnermostAreaWithinRange) {
  ScrollAreaOutput outer, inner;
  Vec2 shift{};
  auto build = [&](Ui& ui) {
    outer = ScrollArea::vertical().id_salt("outer").max_height(200).show(ui, [&](Ui& o) {
      inner = ScrollArea::vertical().id_salt("inner").max_height(100).show(o, [&](Ui& in) {
        in.ctx().scroll_contents_by(shift);
        in.allocate_space({50, 400});
      });
      o.allocate_space({50, 400});
    });
    // The shift is used up in one frame. Otherwise the two frames of a run would apply it twice,
    // and -30 would end at 60 instead of 30.
    shift = {};
  };
  h.run_frames(2, build);
  shift = {0, -30};  // contents up: the offset grows
  h.run_frames(2, build);
  EXPECT_FLOAT_EQ(inner.offset.y, 30);
  EXPECT_EQ(outer.offset.y, 0.0f);
  // 30 - 50 = -20, below the start of the range.
  shift = {0, 50};  // back beyond the top: clamped to 0
  h.run_frames(2, build);
  EXPECT_FLOAT_EQ(inner.offset.y, 0);
  shift = {0, std::nanf("")};  // not a number: nothing
  h.run_frames(2, build);
  EXPECT_FLOAT_EQ(inner.offset.y, 0);
}

TEST_F(LayoutTest, AMinimumSizeSetBeforeTheItemsStays) {
  Rect frame_rect;
  h.step([&](Ui& ui) {
    frame_rect = Frame{Margin::same(4.0f), {}, {}, {}, {}}
                     .show(ui,
                           [](Ui& inner) {
                             // The minimum applies to the contents, and the 4-point margin is
                             // added on both sides: 120 + 8 = 128 and 50 + 8 = 58. The smaller
                             // item placed afterwards must not shrink it.
                             inner.set_min_width(120.0f);
                             inner.set_min_height(50.0f);
                             inner.allocate_space({30.0f, 10.0f});
                           })
                     .rect;
  });
  EXPECT_FLOAT_EQ(frame_rect.width(), 128.0f);
  EXPECT_FLOAT_EQ(frame_rect.height(), 58.0f);
}

TEST_F(LayoutTest, ARepositionedWidgetTakesThePointerAtItsNewRectangle) {
  Response r;
  auto build = [&](Ui& ui) {
    const Id id = ui.make_id("card");
    r = ui.interact(Rect::from_min_size({0, 0}, {0, 0}), id, Sense::click_only());
    // The widget is first registered with an empty rectangle, which the click at (30, 30) can't
    // hit. Both calls must use the same id. The first frame puts the new rectangle in place before
    // the click arrives.
    ui.ctx().reposition_widget(id, Rect::from_min_size({10, 10}, {50, 50}), ui.clip_rect());
  };
  h.step(build);
  h.click_at({30, 30});
  h.step(build);
  EXPECT_TRUE(r.clicked());
}

TEST_F(LayoutTest, ChildUnderAGivenIdGivesItsWidgetsIdsFromThatId) {
  const Id given = Id::from("owner").with("part");
  Id first_auto;
  h.step([&](Ui& ui) {
    // The child's automatic ids count from index 0 under the given id, so they don't depend on the
    // parent or on what was placed there before.
    Ui c = ui.child_with_id(Rect::from_min_size({0, 0}, {100, 40}), Layout::right_to_left(), given);
    first_auto = c.allocate_response({10, 10}, Sense::click_only()).id;
  });
  EXPECT_EQ(first_auto, given.with_index(0));
}

}  // namespace
}  // namespace ui

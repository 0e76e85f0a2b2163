#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "support/fixed_font.h"
#include "ui/containers.h"
#include "ui/harness.h"

namespace ui {
namespace {

TEST(Checkbox, TogglesOnClickAndOnSpaceWhileFocused) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  h.ctx().enable_accessibility(true);
  bool checked = false;
  Response r;
  auto build = [&](Ui& ui) { r = checkbox(ui, checked, "Loop"); };
  h.step(build);
  EXPECT_FALSE(r.changed);
  h.click_at(r.rect.center());
  h.step(build);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(h.focused(), r.id);
  h.key_press(Key::space);
  h.step(build);
  EXPECT_FALSE(checked);
  EXPECT_TRUE(r.changed);
  h.step(build);
  EXPECT_FALSE(r.changed);
  // Clicking the label toggles as well.
  h.advance(1.0);
  h.click_at({r.rect.max.x - 2, r.rect.center().y});
  h.step(build);
  EXPECT_TRUE(checked);
  const AccessNode* node = h.access_node(r.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::check_box);
  EXPECT_EQ(node->label, "Loop");
  EXPECT_EQ(node->selected, true);
  EXPECT_FALSE(node->mixed);
}

TEST(Checkbox, MixedStateDrawsItsOwnMarkAndSaysSo) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  h.ctx().enable_accessibility(true);
  struct Look {
    bool checked, mixed;
    std::size_t triangles = 0;
  };
  Look looks[] = {{false, false}, {true, false}, {false, true}};
  Id id;
  for (Look& l : looks) {
    h.step([&](Ui& ui) { id = checkbox(ui, l.checked, "", l.mixed).id; });
    l.triangles = h.triangle_count();
  }
  EXPECT_GT(looks[1].triangles, looks[0].triangles);  // the check mark
  EXPECT_GT(looks[2].triangles, looks[0].triangles);  // the dash
  EXPECT_NE(looks[2].triangles, looks[1].triangles);
  EXPECT_TRUE(h.access_node(id)->mixed);
}

TEST(DisabledRegion, FadesEverythingItPaints) {
  ContextOptions options;
  options.keep_shapes = true;
  Harness h({400, 300}, options);
  h.ctx().set_text_layouter(test::make_fixed_font());
  h.step([&](Ui& ui) {
    button(ui, "on");
    ui.add_enabled_ui(false, [](Ui& off) {
      button(off, "off");
      off.scope([](Ui& inner) { inner.painter().circle({5, 5}, 3, Color32::white(), {}); });
    });
  });
  const auto& shapes = h.ctx().last_shapes();
  ASSERT_GE(shapes.size(), 5u);
  EXPECT_EQ(shapes[0].opacity, 1.0f);
  EXPECT_EQ(shapes[1].opacity, 1.0f);
  for (std::size_t i = 2; i < shapes.size(); ++i)
    EXPECT_EQ(shapes[i].opacity, ui::Visuals::dark().disabled_alpha) << i;
  EXPECT_EQ(ui::Visuals::light().disabled_alpha, 0.5f);
}

TEST(RegionOpacity, FadesChildrenFramesAndDisabledWidgetsTogether) {
  ContextOptions options;
  options.keep_shapes = true;
  Harness h({400, 300}, options);
  h.ctx().set_text_layouter(test::make_fixed_font());
  h.step([&](Ui& ui) {
    Ui faded = ui.child(ui.max_rect(), Layout::top_down());
    faded.set_opacity(0.4f);
    Frame::group(faded.style()).show(faded, [](Ui& inner) {
      inner.painter().circle({5, 5}, 3, Color32::white(), {});
      inner.add_enabled_ui(false, [](Ui& off) {
        off.painter().circle({9, 5}, 3, Color32::white(), {});
      });
    });
  });
  const auto& shapes = h.ctx().last_shapes();
  ASSERT_EQ(shapes.size(), 4u);  // the frame's shadow and fill, two circles
  EXPECT_FLOAT_EQ(shapes[0].opacity, 0.4f);
  EXPECT_FLOAT_EQ(shapes[1].opacity, 0.4f);
  EXPECT_FLOAT_EQ(shapes[2].opacity, 0.4f);
  EXPECT_FLOAT_EQ(shapes[3].opacity, 0.4f * ui::Visuals::dark().disabled_alpha);
}

TEST(PainterSlot, PaintsBeneathWhatCameAfterItAndNothingWhenInvisible) {
  ContextOptions options;
  options.keep_shapes = true;
  Harness h({400, 300}, options);
  h.step([&](Ui& ui) {
    const Painter p = ui.painter();
    const Painter::Slot slot = p.reserve_slot();
    p.circle({5, 5}, 3, Color32::white(), {});
    p.fill_slot(slot, RectShape{{{0, 0}, {10, 10}}, {}, Color32::white(), {}});
    Painter hidden = ui.painter();
    hidden.set_invisible();
    const Painter::Slot none = hidden.reserve_slot();
    hidden.fill_slot(none, RectShape{{{0, 0}, {10, 10}}, {}, Color32::white(), {}});
  });
  const auto& shapes = h.ctx().last_shapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<RectShape>(shapes[0].shape));
  EXPECT_TRUE(std::holds_alternative<CircleShape>(shapes[1].shape));
}

}  // namespace
}  // namespace ui

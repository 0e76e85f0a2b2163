#include "ui/widgets.h"

#include <gtest/gtest.h>

#include "support/fixed_font.h"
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

}  // namespace
}  // namespace ui

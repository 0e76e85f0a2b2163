#include "ui/menu.h"

#include <gtest/gtest.h>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// A bar with one "File" menu: rows "Open", "Recent" (a submenu with "a.wav") and "Quit".
struct MenuFixture : ::testing::Test {
  MenuFixture() { h.ctx().set_text_layouter(test::make_fixed_font()); }

  void build(Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      bar_config = menu_config_of(bar);
      auto [b, shown] = menu_button(bar, "File", [&](Ui& m) {
        popup_config = menu_config_of(m);
        open = button(m, "Open");
        recent = button(m, "Recent");
        sub_shown = submenu(m, recent, [&](Ui& s) { wav = button(s, "a.wav"); }).has_value();
        quit = button(m, "Quit");
      });
      file = b;
      file_shown = shown;
    });
  }
  void step() {
    sub_shown = false;
    h.step([this](Ui& ui) { build(ui); });
  }
  bool menu_open() { return h.ctx().is_popup_open(file.id.with("popup")); }
  void open_menu() {
    h.click_at(file.rect.center());
    step();
    step();  // past the popup's sizing pass
    ASSERT_TRUE(file_shown);
  }

  Harness h;
  MenuConfig config;
  MenuConfig bar_config, popup_config;
  Response file, open, recent, quit, wav;
  bool file_shown = false, sub_shown = false;
};

TEST_F(MenuFixture, ConfigurationTravelsFromBarToPopups) {
  config.close_behavior = PopupCloseBehavior::close_on_click_outside;
  step();
  EXPECT_TRUE(bar_config.is_bar);
  open_menu();
  EXPECT_FALSE(popup_config.is_bar);
  EXPECT_EQ(popup_config.close_behavior, PopupCloseBehavior::close_on_click_outside);
  // Rows are stretched to the menu width.
  EXPECT_EQ(open.rect.width(), h.ctx().style()->spacing.menu_width);
  EXPECT_EQ(quit.rect.width(), open.rect.width());
}

TEST_F(MenuFixture, MinimumWidthSetInsideTheMenuStretchesLaterRows) {
  step();
  h.click_at(file.rect.center());
  auto wide = [&](Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      auto [b, shown] = menu_button(bar, "File", [&](Ui& m) {
        m.set_min_width(300);
        open = button(m, "Open");
      });
      file = b;
    });
  };
  h.step(wide);
  h.step(wide);
  EXPECT_EQ(open.rect.width(), 300.0f);
}

TEST_F(MenuFixture, ClickOnARowClosesAndEscapeCloses) {
  step();
  open_menu();
  h.click_at(open.rect.center());
  step();
  EXPECT_TRUE(open.clicked());
  EXPECT_FALSE(menu_open());
  open_menu();
  h.key_press(Key::escape);
  step();
  EXPECT_FALSE(menu_open());
}

TEST_F(MenuFixture, SubmenuOpensOnHoverAndClosesWhenPointerRestsElsewhere) {
  step();
  open_menu();
  h.move_to(recent.rect.center());
  step();
  step();  // the submenu's sizing pass
  step();
  EXPECT_TRUE(sub_shown);
  EXPECT_GT(wav.rect.min.x, recent.rect.max.x);
  const MenuState st = *h.ctx().memory().read<MenuState>(menu_state_id(file.id.with("popup")));
  EXPECT_EQ(st.open_item, recent.id.with("submenu"));
  // On the way towards the submenu across the parent menu it stays open.
  h.move_to({recent.rect.max.x - 1, recent.rect.max.y + 1.8f});
  step();
  EXPECT_TRUE(sub_shown);
  EXPECT_EQ(h.output().platform.repaint_after, 0.0);
  // Moving down onto "Quit" (away from the submenu) closes it.
  h.move_to(quit.rect.center());
  step();
  step();
  EXPECT_FALSE(sub_shown);
  EXPECT_TRUE(menu_open());
}

TEST_F(MenuFixture, ClickInSubmenuClosesTheWholeChainButClickOnSubmenuRowDoesNot) {
  step();
  open_menu();
  h.click_at(recent.rect.center());
  step();
  EXPECT_TRUE(menu_open());
  step();
  step();
  ASSERT_TRUE(sub_shown);
  h.move_to({wav.rect.min.x - 2, recent.rect.center().y});
  h.click_at(wav.rect.center());
  step();
  EXPECT_TRUE(wav.clicked());
  EXPECT_FALSE(menu_open());
}

}  // namespace
}  // namespace ui

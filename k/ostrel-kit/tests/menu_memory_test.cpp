// The records menus keep from pass to pass and the accessors that read and change them:
// on a bare context for the accessors' own rules, and through a bar of the kit's menu
// buttons for a bar that misses passes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel/menu/behavior_state.h"
#include "ostrel/state/kit_memory.h"
#include "support/kit_harness.h"
#include "support/menu_model.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

using testing::row;
using ui::Id;

const Id kBar = Id::from("bar");
const Id kFile = Id::from("file");
const Id kEdit = Id::from("edit");

// Runs `body` inside one pass of a fresh kit harness.
class Memory : public ::testing::Test {
 protected:
  void in_pass(const std::function<void(ui::Context&)>& body) {
    kh.step([&](ui::Ui& ui) { body(ui.ctx()); });
  }
  testing::KitHarness kh;
};

TEST_F(Memory, MenuRecordsStartFromTheDefaultAndChangeOneFieldAtATime) {
  in_pass([](ui::Context& ctx) {
    const Id nav_id = menu_navigation_id(kFile);
    EXPECT_EQ(read_menu_navigation(ctx, nav_id), std::nullopt);
    EXPECT_EQ(menu_min_width(ctx, kFile), kMenuMinWidth);  // a menu opened the first time

    set_menu_aligned_width(ctx, nav_id, 300.0f);
    MenuNavigation expected;
    expected.width = 300.0f;
    EXPECT_EQ(read_menu_navigation_of(ctx, kFile), expected);
    set_menu_initial_focus(ctx, nav_id, MenuStep::Last);
    mark_menu_keyboard_active(ctx, nav_id);
    expected.pending_step = MenuStep::Last;
    expected.keyboard_active = true;
    EXPECT_EQ(read_menu_navigation(ctx, nav_id), expected);

    // A value of another type under the id reads as absent and the next store replaces it.
    const Id other = menu_navigation_id(kEdit);
    state::write(ctx, other, 7);
    EXPECT_EQ(read_menu_navigation(ctx, other), std::nullopt);
    mark_menu_keyboard_active(ctx, other);
    MenuNavigation active;
    active.keyboard_active = true;
    EXPECT_EQ(read_menu_navigation(ctx, other), active);

    // The root heading: none stored reads as null.
    EXPECT_TRUE(read_root_heading(ctx, kFile).is_null());
    store_root_heading(ctx, nav_id, kFile);
    EXPECT_EQ(read_root_heading(ctx, kFile), kFile);
  });
  // Outside every menu there is no enclosing menu's record.
  kh.step([](ui::Ui& ui) { EXPECT_EQ(read_parent_menu_navigation(ui), std::nullopt); });
}

TEST_F(Memory, TheOpenRequestIsTakenOnlyByItsButtonOutsideAMenu) {
  in_pass([](ui::Context& ctx) {
    // No record: nothing to take, and nothing is stored.
    EXPECT_FALSE(take_menu_bar_open_request(ctx, kBar, false, kFile));
    EXPECT_EQ(read_menu_bar_navigation(ctx, menu_bar_navigation_id(kBar)), std::nullopt);

    MenuBarNavigation nav;
    nav.open_request = kFile;
    store_menu_bar_navigation(ctx, nav, menu_bar_navigation_id(kBar));
    EXPECT_FALSE(take_menu_bar_open_request(ctx, kBar, true, kFile));  // a submenu's button
    EXPECT_FALSE(take_menu_bar_open_request(ctx, kBar, false, kEdit));
    EXPECT_EQ(read_menu_bar_navigation(ctx, menu_bar_navigation_id(kBar))->open_request, kFile);
    EXPECT_TRUE(take_menu_bar_open_request(ctx, kBar, false, kFile));
    EXPECT_TRUE(
        read_menu_bar_navigation(ctx, menu_bar_navigation_id(kBar))->open_request.is_null());
    EXPECT_FALSE(take_menu_bar_open_request(ctx, kBar, false, kFile));
  });
}

TEST_F(Memory, BarItemsHoverTargetAndTheEndOfABarPass) {
  in_pass([](ui::Context& ctx) {
    const Id nav_id = menu_bar_navigation_id(kBar);
    // Asking for the hover target of a bar without a record leaves a default record.
    EXPECT_EQ(menu_bar_hover_target(ctx, kBar), std::nullopt);
    EXPECT_EQ(read_menu_bar_navigation(ctx, nav_id), MenuBarNavigation{});

    // A button registered twice in one pass is listed twice.
    ui::Response file;
    file.id = kFile;
    file.enabled = true;
    register_menu_bar_item(ctx, kBar, file);
    register_menu_bar_item(ctx, kBar, file);
    EXPECT_EQ(read_menu_bar_navigation(ctx, nav_id)->entries,
              (std::vector<MenuBarEntry>{{kFile, true}, {kFile, true}}));

    struct Case {
      MenuBarSwitch kind;
      std::optional<MenuBarHoverTarget> expected;
    };
    for (const Case& c : {Case{MenuBarSwitch::Speculative, MenuBarHoverTarget{kEdit, true}},
                          Case{MenuBarSwitch::Deferred, MenuBarHoverTarget{kEdit, false}},
                          Case{MenuBarSwitch::None, std::nullopt}}) {
      MenuBarNavigation nav = *read_menu_bar_navigation(ctx, nav_id);
      nav.switch_target = kEdit;
      nav.switch_kind = c.kind;
      store_menu_bar_navigation(ctx, nav, nav_id);
      EXPECT_EQ(menu_bar_hover_target(ctx, kBar), c.expected) << static_cast<int>(c.kind);
    }

    MenuBarNavigation nav = *read_menu_bar_navigation(ctx, nav_id);
    nav.switch_kind = MenuBarSwitch::Speculative;
    nav.open_request = kEdit;
    store_menu_bar_navigation(ctx, nav, nav_id);
    set_menu_bar_focus_request(ctx, nav_id, kFile, kEdit);
    const std::vector<MenuBarEntry> complete{{kFile, true}, {kEdit, false}};
    finish_menu_bar_pass(ctx, complete, nav_id);
    EXPECT_EQ(read_menu_bar_complete(ctx, nav_id), complete);
    const MenuBarNavigation after = *read_menu_bar_navigation(ctx, nav_id);
    EXPECT_EQ(menu_bar_hover_target(ctx, kBar), std::nullopt);
    EXPECT_EQ(after.open_request, kEdit);  // the rest of the record stays
    EXPECT_EQ(after.focus_restore_menu, kFile);
    EXPECT_EQ(after.focus_restore_widget, kEdit);
  });
}

// A bar of two menus that can be left out of a frame; while File's popup is open, its
// body records the bar's complete list as the first pass after `run` reset it sees it.
struct HiddenBar {
  HiddenBar() : kh({600.0f, 400.0f}) {
    model.menus = {{"File", {row("Open")}}, {"Edit", {row("Undo")}}};
    model.after_body = [this](ui::Ui& ui, const MenuContext& context) {
      if (!complete_seen)
        complete_seen = read_menu_bar_complete(ui.ctx(), menu_bar_navigation_id(context.menu_bar));
    };
    step(true);
  }
  void step(bool shown) {
    model.begin_frame();
    kh.step([&](ui::Ui& ui) {
      if (shown) model(ui);
    });
  }
  // Opens File, asks for focus to go to Edit's button in the bar's next pass, leaves the
  // bar out of `hidden` frames and shows it again with File's popup open.
  void run(int hidden) {
    kh.h.click_at(model.rows.at("File").rect.center());
    step(true);
    step(true);
    ui::Context& ctx = kh.h.ctx();
    set_menu_bar_focus_request(ctx, menu_bar_navigation_id(model.bar), model.rows.at("File").id,
                               model.rows.at("Edit").id);
    for (int i = 0; i < hidden; ++i) step(false);
    ctx.open_popup(menu_popup_id(model.rows.at("File").id));
    complete_seen.reset();
    step(true);
    step(true);  // a focus request takes effect in the next pass
  }

  testing::KitHarness kh;
  testing::MenuModel model;
  std::optional<std::vector<MenuBarEntry>> complete_seen;
};

TEST(MenuBarMemory, ABarThatMissedPassesDropsItsItemsAndFocusRequest) {
  HiddenBar shown_throughout;
  shown_throughout.run(0);
  EXPECT_EQ(shown_throughout.kh.h.focused(), shown_throughout.model.rows.at("Edit").id);
  ASSERT_TRUE(shown_throughout.complete_seen);
  EXPECT_EQ(shown_throughout.complete_seen->size(), 2u);

  HiddenBar hidden;
  hidden.run(2);
  EXPECT_NE(hidden.kh.h.focused(), hidden.model.rows.at("Edit").id);
  ASSERT_TRUE(hidden.complete_seen);
  EXPECT_TRUE(hidden.complete_seen->empty());
  // After the pass the bar lists its buttons again and has no focus request left.
  const std::optional<MenuBarNavigation> nav =
      read_menu_bar_navigation(hidden.kh.h.ctx(), menu_bar_navigation_id(hidden.model.bar));
  ASSERT_TRUE(nav);
  EXPECT_TRUE(nav->focus_restore_menu.is_null());
  EXPECT_EQ(
      read_menu_bar_complete(hidden.kh.h.ctx(), menu_bar_navigation_id(hidden.model.bar))->size(),
      2u);
}

TEST(MenuBarMemory, TheBarRemembersThePointerOfItsLastPass) {
  HiddenBar bar;
  const auto seen = [&] {
    return read_menu_bar_navigation(bar.kh.h.ctx(), menu_bar_navigation_id(bar.model.bar))
        ->last_pointer;
  };
  bar.kh.h.move_to({300.0f, 200.0f});
  bar.step(true);
  EXPECT_EQ(seen(), (ui::Vec2{300.0f, 200.0f}));
  bar.kh.h.pointer_gone();
  bar.step(true);
  EXPECT_EQ(seen(), std::nullopt);
}

}  // namespace
}  // namespace ostrel

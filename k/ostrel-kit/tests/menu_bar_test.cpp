// The menu bar and the menu button, driven through a bar of five top-level menus (File,
// Playback, Stems, View, Help) whose menus hold plain rows, disabled rows and submenu
// rows two levels deep, each menu drawn with the kit's menu body. The toolkit's passes
// per frame are set per test (1 or 2) to get speculative and deferred hover switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "support/kit_harness.h"
#include "support/menu_model.h"
#include "ui/menu.h"

namespace ostrel {
namespace {

using testing::MenuModel;
using testing::MenuSpec;
using testing::row;
using testing::RowSpec;
using testing::submenu_row;
using ui::Id;
using ui::Key;

RowSpec disabled(RowSpec r) {
  r.enabled = false;
  return r;
}

std::vector<MenuSpec> five_menus() {
  return {
      {"File",
       {row("Open"),
        submenu_row("Recent", {row("a.wav"), submenu_row("Older", {row("c.wav"), row("d.wav")})}),
        disabled(row("Locked")), row("Quit")}},
      {"Playback", {row("Play"), submenu_row("Loop", {row("Toggle"), row("Clear")})}},
      {"Stems", {row("Separate"), disabled(row("Reseparate"))}},
      {"View", {row("Zoom"), submenu_row("Theme", {row("Dark"), row("Light")})}},
      {"Help", {row("About")}},
  };
}

class Bar {
 public:
  explicit Bar(std::uint32_t passes = 2, ui::Vec2 screen = {900.0f, 600.0f}) : kh(screen, passes) {
    model.menus = five_menus();
    step();
  }

  const ui::FrameOutput& step() {
    model.begin_frame();
    return kh.step([this](ui::Ui& ui) { model(ui); });
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  const ui::Response& at(const std::string& label) { return model.rows.at(label); }
  Id id(const std::string& label) { return at(label).id; }
  Id popup(const std::string& heading) { return menu_popup_id(id(heading)); }
  bool open(const std::string& heading) { return kh.h.ctx().is_popup_open(popup(heading)); }
  bool visible(const std::string& menu) {
    const auto it = model.visible.find(menu);
    return it != model.visible.end() && it->second;
  }
  bool shown(const std::string& menu) {
    const auto it = model.shown.find(menu);
    return it != model.shown.end() && it->second;
  }
  std::optional<Id> focused() { return kh.h.focused(); }
  void focus(const std::string& label) {
    kh.h.ctx().request_focus(id(label));
    step();
  }
  void press(Key key) {
    kh.h.key_press(key);
    step();
  }
  // One frame with a press of `key`: whether the press was still in the input after the
  // bar and its menus.
  bool press_left_over(Key key) {
    kh.h.key_press(key);
    model.begin_frame();
    bool left = true;
    kh.step([&](ui::Ui& ui) {
      model(ui);
      left = ui.ctx().input().key_pressed(key);
    });
    return left;
  }
  // Clicks a top-level button and steps past its popup's first layout.
  void click_open(const std::string& heading) {
    kh.h.click_at(at(heading).rect.center());
    steps(2);
  }
  void hover(const std::string& label) { kh.h.move_to(at(label).rect.center()); }
  std::vector<std::string> reasons() { return kh.h.output().discard_reasons; }
  bool discarded(const char* reason) {
    const auto r = reasons();
    return std::find(r.begin(), r.end(), reason) != r.end();
  }
  void set_enabled(const std::string& menu, bool enabled) {
    for (MenuSpec& m : model.menus)
      if (m.label == menu) m.enabled = enabled;
  }

  testing::KitHarness kh;
  MenuModel model;
};

// ---- hover switching ----

TEST(MenuBarHover, SwitchesInTheSameFrameWhenASecondPassIsAllowed) {
  struct Case {
    const char* name;
    std::uint32_t passes;
    bool view_opened_before;
    bool at_once;  // View shows at its size in the frame of the move
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"never opened, two passes", 2, false, true, {"measure the newly hovered menu"}},
      {"never opened, one pass", 1, false, false, {}},
      {"opened before, two passes", 2, true, true, {}},
      {"opened before, one pass", 1, true, false, {}},
  };
  for (const Case& c : cases) {
    Bar b(c.passes);
    if (c.view_opened_before) {
      b.click_open("View");
      b.kh.h.click_at(b.at("View").rect.center());  // closed again
      b.step();
      ASSERT_FALSE(b.open("View")) << c.name;
    }
    b.click_open("File");
    ASSERT_TRUE(b.visible("File")) << c.name;
    b.hover("View");
    const ui::FrameOutput& out = b.step();
    EXPECT_EQ(b.reasons(), c.reasons) << c.name;
    EXPECT_EQ(out.passes, c.reasons.empty() ? 1u : 2u) << c.name;
    EXPECT_EQ(b.visible("View"), c.at_once) << c.name;
    EXPECT_EQ(b.visible("File"), !c.at_once) << c.name;  // a deferred switch waits
    // A deferred switch onto a never-measured menu lays it out in that frame.
    EXPECT_EQ(b.shown("View"), c.at_once || !c.view_opened_before) << c.name;
    EXPECT_TRUE(b.open("View")) << c.name;
    EXPECT_FALSE(b.open("File")) << c.name;
    b.step();
    EXPECT_TRUE(b.visible("View")) << c.name;
    EXPECT_EQ(b.focused(), b.id("View")) << c.name;
  }
}

TEST(MenuBarHover, OnlyAMovingPointerAloneSwitchesAndOnlyToAnEnabledMenu) {
  struct Case {
    const char* name;
    void (*with_move)(Bar&);  // what else the frame of the move carries
    bool view_disabled;
  };
  const Case cases[] = {
      {"a key press", [](Bar& b) { b.kh.h.key_press(Key::a); }, false},
      {"a pointer press", [](Bar& b) { b.kh.h.press(); }, false},
      {"a wheel turn",
       [](Bar& b) {
         b.kh.h.wheel({0.0f, 1.0f});
       },
       false},
      {"a disabled target", [](Bar&) {}, true},
  };
  for (const Case& c : cases) {
    Bar b;
    b.set_enabled("View", !c.view_disabled);
    b.step();
    b.click_open("File");
    b.hover("View");
    c.with_move(b);
    b.step();
    EXPECT_TRUE(b.open("File")) << c.name;
    EXPECT_FALSE(b.open("View")) << c.name;
    EXPECT_TRUE(b.reasons().empty()) << c.name;
  }

  // A pointer resting on another button while a menu opens from the keyboard.
  Bar b;
  b.hover("View");
  b.steps(2);
  b.focus("File");
  b.press(Key::arrow_down);
  b.steps(3);
  EXPECT_TRUE(b.open("File"));
  EXPECT_FALSE(b.open("View"));
}

TEST(MenuBarHover, ASwitchOntoAMenuDisabledInThatPassIsTakenBack) {
  Bar b;
  b.click_open("File");
  b.hover("Recent");
  b.steps(3);
  ASSERT_TRUE(b.visible("Recent"));
  b.focus("Open");
  ASSERT_EQ(b.focused(), b.id("Open"));

  b.set_enabled("View", false);  // the app disables View in the frame the pointer reaches it
  b.hover("View");
  b.step();
  EXPECT_TRUE(b.discarded("menu hover target became disabled this pass"));
  EXPECT_TRUE(b.open("File"));
  EXPECT_FALSE(b.open("View"));
  EXPECT_TRUE(b.visible("File"));
  EXPECT_TRUE(b.visible("Recent"));  // with the submenu it had open
  b.step();
  EXPECT_EQ(b.focused(), b.id("Open"));
  EXPECT_TRUE(b.visible("Recent"));

  // With one pass the switch waits for the menus, finds View disabled and does nothing.
  Bar one(1);
  one.click_open("File");
  one.set_enabled("View", false);
  one.hover("View");
  one.step();
  EXPECT_FALSE(one.shown("View"));  // not even laid out
  EXPECT_TRUE(one.visible("File"));
  one.step();
  EXPECT_TRUE(one.open("File"));
  EXPECT_FALSE(one.open("View"));
}

// ---- keyboard ----

TEST(MenuBarKeys, TheHorizontalArrowsStepAlongTheBarWithWrapAround) {
  struct Case {
    const char* name;
    std::vector<std::string> disabled;
    std::string from;
    Key key;
    std::optional<std::string> to;  // none: the focus stays
  };
  const Case cases[] = {
      {"right from the last wraps", {}, "Help", Key::arrow_right, "File"},
      {"left from the first wraps", {}, "File", Key::arrow_left, "Help"},
      {"right to the next", {}, "File", Key::arrow_right, "Playback"},
      {"right skips a disabled menu", {"Playback"}, "File", Key::arrow_right, "Stems"},
      {"right from a disabled menu goes to the first",
       {"Stems"},
       "Stems",
       Key::arrow_right,
       "File"},
      {"left from a disabled menu goes to the last", {"Stems"}, "Stems", Key::arrow_left, "Help"},
      {"nothing enabled",
       {"File", "Playback", "Stems", "View", "Help"},
       "View",
       Key::arrow_right,
       std::nullopt},
  };
  for (const Case& c : cases) {
    Bar b;
    for (const std::string& m : c.disabled) b.set_enabled(m, false);
    b.step();
    // Focus given for the next pass lands before the buttons are drawn, even on a
    // disabled one.
    b.kh.h.ctx().request_focus(b.id(c.from));
    EXPECT_FALSE(b.press_left_over(c.key)) << c.name;  // consumed either way
    b.step();
    EXPECT_EQ(b.focused(), c.to ? std::optional<Id>(b.id(*c.to)) : std::nullopt) << c.name;
    EXPECT_FALSE(b.kh.h.ctx().any_popup_open()) << c.name;  // closed menus stay closed
  }
}

TEST(MenuBarKeys, WithAMenuOpenTheStepOpensTheNeighbourInTheSamePass) {
  Bar b;
  b.click_open("File");
  ASSERT_EQ(b.focused(), b.id("File"));
  b.kh.h.move_to({800.0f, 500.0f});
  b.step();
  b.press(Key::arrow_right);
  EXPECT_FALSE(b.open("File"));
  EXPECT_TRUE(b.open("Playback"));
  EXPECT_TRUE(b.shown("Playback"));  // laid out in that pass
  b.steps(2);
  EXPECT_EQ(b.focused(), b.id("Play"));  // opened as from the keyboard
}

TEST(MenuButtonKeys, TheOpeningKeysOfATopLevelButton) {
  struct Case {
    const char* name;
    Key key;
    std::string first_focus;
  };
  const Case cases[] = {
      {"ArrowDown: the first enabled row", Key::arrow_down, "Open"},
      {"ArrowUp: the last enabled row", Key::arrow_up, "Quit"},
      {"Enter: the first enabled row", Key::enter, "Open"},
  };
  for (const Case& c : cases) {
    Bar b;
    b.focus("File");
    EXPECT_FALSE(b.press_left_over(c.key)) << c.name;
    EXPECT_TRUE(b.open("File")) << c.name;
    b.steps(2);
    EXPECT_EQ(b.focused(), b.id(c.first_focus)) << c.name;
  }

  // Enter on the button of an open menu closes it and marks nothing.
  Bar b;
  b.click_open("File");
  ASSERT_EQ(b.focused(), b.id("File"));
  b.press(Key::enter);
  EXPECT_FALSE(b.open("File"));
  const std::optional<MenuNavigation> nav = read_menu_navigation_of(b.kh.h.ctx(), b.popup("File"));
  ASSERT_TRUE(nav);
  EXPECT_FALSE(nav->keyboard_active);
  EXPECT_EQ(nav->pending_step, MenuStep::Step);

  // A disabled button takes no opening key and closes its own open menu.
  b.click_open("Stems");
  b.set_enabled("Stems", false);
  b.step();
  EXPECT_FALSE(b.open("Stems"));
  b.kh.h.ctx().request_focus(b.id("Stems"));
  b.press(Key::arrow_down);
  b.step();
  EXPECT_FALSE(b.open("Stems"));
}

TEST(MenuButtonKeys, ASubmenuClosedByKeyStaysClosedUnderARestingPointer) {
  Bar b;
  b.click_open("File");
  b.hover("Recent");
  b.steps(3);
  ASSERT_TRUE(b.visible("Recent"));
  b.press(Key::escape);
  for (int i = 0; i < 4; ++i) {
    b.kh.h.advance(0.2);
    b.step();
    EXPECT_FALSE(b.shown("Recent")) << i;
  }
  EXPECT_TRUE(b.visible("File"));
  // A pointer that moves opens it again.
  b.kh.h.move_to(b.at("Recent").rect.center() + ui::Vec2{3.0f, 0.0f});
  b.steps(2);
  EXPECT_TRUE(b.visible("Recent"));
}

TEST(MenuButtonKeys, ASubmenuOpenedWithArrowRightStaysOpenUnderThePointerOnOtherRows) {
  Bar b;
  b.click_open("File");
  b.hover("Quit");
  b.steps(2);
  b.focus("Recent");
  EXPECT_FALSE(b.press_left_over(Key::arrow_right));
  for (int i = 0; i < 4; ++i) {
    b.kh.h.advance(0.2);
    b.step();
    EXPECT_TRUE(b.visible("Recent")) << i;
  }
  EXPECT_EQ(b.focused(), b.id("a.wav"));
  // The second level opens the same way.
  b.focus("Older");
  b.press(Key::arrow_right);
  b.steps(2);
  EXPECT_TRUE(b.visible("Older"));
  EXPECT_EQ(b.focused(), b.id("c.wav"));
}

TEST(MenuButton, AnOpenSubmenuStaysAboveItsMenuWhileTheMenuIsRaised) {
  // A screen so narrow that the submenu is pushed back over its menu.
  Bar b(2, {330.0f, 400.0f});
  b.click_open("File");
  b.hover("Recent");
  b.steps(3);
  ASSERT_TRUE(b.visible("Recent"));
  const Id file = b.popup("File"), recent = submenu_popup_id(b.id("Recent"));
  const auto area = [&](Id popup) {
    const ui::AreaState st = *b.kh.h.ctx().memory().read<ui::AreaState>(popup);
    return ui::Rect::from_min_size(st.pos, *st.size);
  };
  const ui::Rect overlap = area(file).intersect(area(recent));
  ASSERT_TRUE(overlap.is_positive());
  b.steps(2);
  EXPECT_EQ(b.kh.h.ctx().layer_at(overlap.center()), (ui::LayerId{ui::Order::foreground, recent}));
}

TEST(MenuButton, OutsideABarItRegistersNowhereAndStillOpensFromTheKeyboard) {
  testing::KitHarness kh;
  MenuButtonResponse r;
  std::optional<MenuContext> seen;
  const auto frame = [&] {
    kh.step([&](ui::Ui& ui) {
      r = menu_button(ui, "Lone", [&](ui::Ui& m, const Theme&, const MenuContext& context) {
        seen = context;
        menu_body(m, context, [](ui::Ui& rows) { menu_item_label("Only").show(rows); });
      });
    });
  };
  frame();
  kh.h.ctx().request_focus(r.response.id);
  frame();
  kh.h.key_press(Key::arrow_down);
  frame();
  EXPECT_TRUE(r.shown);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->menu_bar.is_null());
  EXPECT_TRUE(seen->parent.is_null());
  EXPECT_EQ(seen->menu, menu_popup_id(r.response.id));
  EXPECT_FALSE(read_menu_bar_navigation(kh.h.ctx(), menu_bar_navigation_id(Id::from("root"))));
}

// ---- the look ----

TEST(MenuBarLook, APopupCarriesTheThemeScopedAroundTheBar) {
  Bar b;
  // Another accent, and a token of the product's own that no toolkit style carries.
  Theme amber = b.kh.theme().with_accent(Accent::Amber);
  amber.success = ui::Color32::from_rgb(200, 0, 200);
  b.model.scoped = amber;
  b.step();
  b.click_open("File");
  b.hover("Recent");
  b.steps(3);
  ASSERT_TRUE(b.visible("Recent"));
  ASSERT_NE(b.kh.theme().accent, amber.accent);
  const Theme& at_bar = b.model.bar_theme;
  EXPECT_EQ(at_bar.accent, amber.accent);
  EXPECT_EQ(at_bar.success, amber.success);
  for (const char* menu : {"File", "Recent"}) EXPECT_EQ(b.model.row_theme.at(menu), at_bar) << menu;
}

TEST(MenuBarLook, SubmenuRowsKeepTheColumnsOfTheOtherRows) {
  Bar b;
  b.click_open("File");
  std::map<std::string, ui::Vec2> text_at;  // left edge and right end of each text
  for (const ui::TextShape& t : b.kh.shapes_of<ui::TextShape>())
    if (t.galley) text_at[t.galley->text] = {t.pos.x, t.pos.x + t.galley->size.x};
  ASSERT_TRUE(text_at.count("Recent") && text_at.count("Open") && text_at.count("\u23F5"));
  EXPECT_FLOAT_EQ(text_at["Recent"].x, text_at["Open"].x);
  EXPECT_FLOAT_EQ(text_at["Open"].x, b.at("Open").rect.min.x + kMenuRowLabelX);
  EXPECT_FLOAT_EQ(text_at["\u23F5"].y, b.at("Recent").rect.max.x - kMenuRowHintInset);
  EXPECT_EQ(b.at("Recent").rect.width(), b.at("Open").rect.width());
  EXPECT_EQ(b.at("Recent").rect.height(), kMenuRowHeight);
  EXPECT_EQ(b.at("File").rect.height(), 26.0f);  // the bar's height
}

TEST(MenuBarLook, TheFocusRingShowsOnlyWhileTheMenuIsClosed) {
  Bar b;
  const Theme theme = b.kh.theme();
  const auto ring = [&] {
    const ui::Rect r = b.at("File").rect.shrink(0.75f);
    for (const ui::RectShape& s : b.kh.shapes_of<ui::RectShape>())
      if (s.stroke.color == theme.accent_text && s.stroke.width == 1.0f && s.rect == r &&
          s.corner_radius == ui::CornerRadius::same(5.0f))
        return true;
    return false;
  };
  const auto selected_fill = [&] {
    for (const ui::RectShape& s : b.kh.shapes_of<ui::RectShape>())
      if (s.fill == theme.accent_soft && s.rect.contains(b.at("File").rect.center()) &&
          s.stroke.color == theme.accent_text)
        return true;
    return false;
  };
  const auto any_fill = [&] {
    for (const ui::RectShape& s : b.kh.shapes_of<ui::RectShape>())
      if (s.fill.a > 0 && s.rect.contains(b.at("File").rect.center())) return true;
    return false;
  };
  b.focus("File");
  b.step();
  EXPECT_TRUE(ring());
  EXPECT_FALSE(any_fill());  // the ring shows the focus instead of the focused look
  b.click_open("File");
  b.kh.h.move_to({800.0f, 500.0f});
  b.step();
  ASSERT_EQ(b.focused(), b.id("File"));
  EXPECT_FALSE(ring());  // focused and unhovered, but open
  EXPECT_TRUE(selected_fill());
  b.press(Key::escape);
  b.step();
  EXPECT_FALSE(b.open("File"));
  EXPECT_EQ(b.focused(), b.id("File"));
  EXPECT_TRUE(ring());
}

}  // namespace
}  // namespace ostrel

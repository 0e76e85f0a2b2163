/*
 * Runs menu bars, popups, submenus and context menus in a Harness and checks when they open, close
 * and how they are laid out. Clicks, moves and keys are queued on the harness and take effect in a
 * following step, which runs the build callback. The callbacks store Responses and flags in the
 * fixture, and the tests read them afterwards. A popup's first pass only measures it, so tests
 * take a further step before they rely on its rectangles. Which submenu is open is kept in the
 * context's memory under the id of the parent popup.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/widgets.h"

namespace ui {
namespace {

// A bar with one "File" menu: rows "Open", "Recent" (a submenu with "a.wav" and three more
// files) and "Quit".
struct MenuFixture : ::testing::Test {
  MenuFixture() { h.ctx().set_text_layouter(test::make_fixed_font()); }

  void build(Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      bar_config = menu_config_of(bar);
      auto [b, shown] = menu_button(bar, "File", [&](Ui& m) {
        // This body runs only in passes that build the popup. Once the menu is closed, the row
        // Responses keep the values of the last pass that drew them.
        popup_config = menu_config_of(m);
        open = button(m, "Open");
        recent = button(m, "Recent");
        // submenu returns an empty optional while it is closed, so has_value tells whether it was
        // shown in this pass.
        sub_shown = submenu(m, recent, [&](Ui& s) {
                      wav = button(s, "a.wav");
                      for (const char* name : {"b.wav", "c.wav", "d.wav"}) button(s, name);
                    }).has_value();
        quit = button(m, "Quit");
        if (with_export) {
          export_row = button(m, "Export");
          export_shown = submenu(m, export_row, [&](Ui& s) { button(s, "WAV"); }).has_value();
        }
      });
      file = b;
      file_shown = shown;
    });
  }
  void step() {
    // The callbacks that set these two flags are skipped while the popup is closed, so an old true
    // would survive without the reset. file_shown is assigned with the bar and needs none.
    sub_shown = export_shown = false;
    h.step([this](Ui& ui) { build(ui); });
  }
  // The popup's id is derived from the button's, so file must hold a Response from an earlier
  // step.
  bool menu_open() { return h.ctx().is_popup_open(file.id.with("popup")); }
  // Needs one step beforehand, because the click aims at the rectangle "File" had in the last
  // pass. A failing ASSERT here leaves only this helper; the calling test runs on.
  void open_menu() {
    h.click_at(file.rect.center());
    step();
    step();  // past the popup's sizing pass
    ASSERT_TRUE(file_shown);
  }

  Harness h;
  MenuConfig config;
  MenuConfig bar_config, popup_config;
  Response file, open, recent, quit, wav, export_row;
  bool file_shown = false, sub_shown = false, export_shown = false;
  // Adds an "Export" row with its own submenu below "Quit". It is drawn after "Recent", and that
  // order matters when the pointer goes from one submenu row to the other.
  bool with_export = false;
};

TEST_F(MenuFixture, ConfigurationTravelsFromBarToPopups) {
  config.close_behavior = PopupCloseBehavior::close_on_click_outside;
  step();
  EXPECT_TRUE(bar_config.is_bar);
  open_menu();
  // The popup takes over the close behaviour given to the bar, but not the bar flag.
  EXPECT_FALSE(popup_config.is_bar);
  EXPECT_EQ(popup_config.close_behavior, PopupCloseBehavior::close_on_click_outside);
  // Rows are stretched to the menu width.
  EXPECT_EQ(open.rect.width(), h.ctx().style()->spacing.menu_width);
  EXPECT_EQ(quit.rect.width(), open.rect.width());
}

TEST_F(MenuFixture, MinimumWidthSetInsideTheMenuStretchesLaterRows) {
  step();
  h.click_at(file.rect.center());
  // Replaces the fixture's build but keeps "File" in the same place, so the click queued above
  // still lands on it.
  auto wide = [&](Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      auto [b, shown] = menu_button(bar, "File", [&](Ui& m) {
        // Has to come before the button, as it affects the rows that follow.
        m.set_min_width(300);
        open = button(m, "Open");
      });
      file = b;
    });
  };
  h.step(wide);
  // The first step opens the popup for measuring; the second lays the row out at the final width.
  h.step(wide);
  EXPECT_EQ(open.rect.width(), 300.0f);
}

TEST_F(MenuFixture, ClickOnARowClosesAndEscapeCloses) {
  step();
  open_menu();
  h.click_at(open.rect.center());
  step();
  // The row still reports its click in the very pass that closes the menu, so callers can act on
  // it.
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
  // The submenu opens to the right of its row, which the pointer paths in these tests rely on.
  EXPECT_GT(wav.rect.min.x, recent.rect.max.x);
  const MenuState st = *h.ctx().memory().read<MenuState>(menu_state_id(file.id.with("popup")));
  // The parent popup's state names the open submenu by the id derived from its row, not by the
  // row's own id.
  EXPECT_EQ(st.open_item, recent.id.with("submenu"));
  // On the way towards the submenu across the parent menu it stays open.
  h.move_to({recent.rect.max.x - 1, recent.rect.max.y + 1.8f});
  step();
  EXPECT_TRUE(sub_shown);
  EXPECT_LE(h.output().platform.repaint_after, 0.3);  // to close it when the time is up
  // Moving down onto "Quit" (away from the submenu) closes it.
  h.move_to(quit.rect.center());
  // The pointer goes left and down from the row's right edge, so it heads away from the submenu
  // and loses the grace given to a pointer on its way there.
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
  // A click on an ordinary row would have closed the menu by now; on a submenu row it opens the
  // submenu instead.
  EXPECT_TRUE(menu_open());
  step();
  step();
  ASSERT_TRUE(sub_shown);
  // Goes level with "Recent" to 2 points left of the submenu's row first, so the pointer
  // approaches the submenu sideways before the click.
  h.move_to({wav.rect.min.x - 2, recent.rect.center().y});
  h.click_at(wav.rect.center());
  step();
  EXPECT_TRUE(wav.clicked());
  EXPECT_FALSE(menu_open());
}

TEST_F(MenuFixture, AForcedPopupIsLaidOutWhileAnotherStaysOpen) {
  step();
  // Stands for a popup that is open elsewhere in the context. Only its id is needed, as nothing
  // draws it.
  const Id other = Id::from("other popup");
  h.ctx().open_popup(other);
  std::optional<AreaResponse> shown;
  auto forced = [&](Ui& ui) {
    file = button(ui, "File");
    // The last argument forces the popup to show although it is not the open one, so no click on
    // "File" is needed.
    shown = menu_popup(
        ui, MenuConfig{}, file, [&](Ui& m) { open = button(m, "Open"); }, true);
  };
  h.step(forced);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->sizing_pass);
  EXPECT_TRUE(h.ctx().is_popup_open(other));  // forcing opens nothing
  h.step(forced);
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->sizing_pass);  // measured: shown at its size
  EXPECT_GT(shown->rect.width(), 0.0f);
}

TEST(SubmenuButton, LabelAtTheLeftMarkerAtTheRightEdgeAcrossTheAvailableWidth) {
  ContextOptions options;
  // Without this option the loops over last_shapes below would have no shapes to look at.
  options.keep_shapes = true;
  Harness h({800.0f, 600.0f}, options);
  h.ctx().set_text_layouter(test::make_fixed_font());
  Response r;
  h.step([&](Ui& ui) {
    Ui column = ui.child(Rect::from_min_size({10, 10}, {220, 200}), Layout::top_down());
    r = submenu_button(column, "Recent");
  });
  EXPECT_EQ(r.rect.width(), 220.0f);
  const float pad = h.ctx().style()->spacing.button_padding.x;
  // Counts label and marker, because the checks inside the loop would pass unnoticed if neither
  // text were drawn.
  int found = 0;
  for (const ClippedShape& c : h.ctx().last_shapes()) {
    const auto* t = std::get_if<TextShape>(&c.shape);
    if (!t || !t->galley) continue;
    if (t->galley->text == "Recent") {
      // The column starts at x = 10, so the label begins at 10 plus the padding.
      EXPECT_FLOAT_EQ(t->pos.x, r.rect.min.x + pad);
      ++found;
    } else if (t->galley->text == "\u23F5") {
      // The position is the text's left edge, so its width is added to get the right one: 230
      // minus the padding, for a column from 10 to 230.
      EXPECT_FLOAT_EQ(t->pos.x + t->galley->size.x, r.rect.max.x - pad);
      ++found;
    }
  }
  EXPECT_EQ(found, 2);
  // A label inset of the caller's (a NaN one is the padding).
  for (const float inset : {30.0f, std::numeric_limits<float>::quiet_NaN()}) {
    h.step([&](Ui& ui) {
      Ui column = ui.child(Rect::from_min_size({10, 10}, {220, 200}), Layout::top_down());
      r = submenu_button(column, "Recent", inset);
    });
    for (const ClippedShape& c : h.ctx().last_shapes())
      if (const auto* t = std::get_if<TextShape>(&c.shape);
          t && t->galley && t->galley->text == "Recent") {
        // NaN compares unequal even to itself, so isnan has to pick the case. With an inset of 30
        // the label starts at x = 40, with NaN at 10 plus the padding.
        EXPECT_FLOAT_EQ(t->pos.x, r.rect.min.x + (std::isnan(inset) ? pad : inset));
      }
  }
  Response narrow;
  h.step([&](Ui& ui) {
    Ui column = ui.child(Rect::from_min_size({10, 10}, {20, 200}), Layout::top_down());
    narrow = submenu_button(column, "Recent");
  });
  // Never narrower than label, gap and marker.
  const Style& st = *h.ctx().style();
  EXPECT_GE(narrow.rect.width(), 2.0f * st.spacing.button_padding.x + st.spacing.item_spacing.x);
}

TEST(WidgetUnderPointer, KnownBeforeTheWidgetIsDrawn) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  Response a, b;
  std::optional<Id> before;
  auto frame = [&](Ui& ui) {
    // Must stay ahead of both buttons: the answer then rests on where the widgets were in the
    // previous pass, not on this one.
    before = h.ctx().widget_under_pointer();
    a = button(ui, "A");
    b = button(ui, "B");
  };
  h.step(frame);
  EXPECT_EQ(before, std::nullopt);
  h.move_to(b.rect.center());
  h.step(frame);
  EXPECT_EQ(before, b.id);  // in the pass the pointer arrived
  h.move_to({700, 500});
  h.step(frame);
  EXPECT_EQ(before, std::nullopt);
}

Rect area_rect_of(Harness& h, Id id) {
  // Gives the rectangle an area has stored in memory. An unknown id, or an area whose size is not
  // measured yet, gives Rect::nothing, so contains or size checks on it fail instead of reading an
  // empty optional.
  const auto st = h.ctx().memory().read<AreaState>(id);
  return st && st->size ? Rect::from_min_size(st->pos, *st->size) : Rect::nothing();
}

TEST_F(MenuFixture, SubmenuStaysOpenWhileThePointerCrossesTheNextRowTowardsIt) {
  step();
  open_menu();
  const Vec2 start{recent.rect.max.x - 8, recent.rect.center().y};
  h.move_to(start);
  step();
  step();  // the submenu's sizing pass
  step();
  ASSERT_TRUE(sub_shown);
  const Rect sub = area_rect_of(h, recent.id.with("submenu"));
  // If the submenu ended above the bottom of "Quit", the path below might miss that row and the
  // test would show nothing.
  ASSERT_GT(sub.max.y, quit.rect.max.y);  // the submenu reaches below "Quit"
  // Diagonally down to the submenu's lower rows, across "Quit", a frame per step.
  const Vec2 target{sub.min.x + 6, sub.max.y - 8};
  std::optional<Vec2> on_quit;
  // Six equal parts of the way: i = 3 is the midpoint and i = 6 is the target itself.
  for (int i = 1; i <= 6; ++i) {
    const Vec2 p = start + (target - start) * (static_cast<float>(i) / 6.0f);
    // Keeps the first point that lies on "Quit"; it is used again below for resting there.
    if (!on_quit && quit.rect.contains(p)) on_quit = p;
    h.move_to(p);
    step();
    EXPECT_TRUE(sub_shown) << "step " << i;
  }
  // Proves that the path did cross "Quit", and guards the dereference of on_quit further down.
  ASSERT_TRUE(on_quit);
  const MenuState st = *h.ctx().memory().read<MenuState>(menu_state_id(file.id.with("popup")));
  EXPECT_EQ(st.open_item, recent.id.with("submenu"));
  // Resting on "Quit" on the way: after 300 ms the intent is spent and the submenu closes.
  h.move_to(start);
  // Back on "Recent", so that the next move starts a fresh crossing instead of continuing the one
  // that reached the submenu.
  step();
  h.move_to(*on_quit);
  step();
  EXPECT_TRUE(sub_shown);
  EXPECT_LE(h.output().platform.repaint_after, 0.3);  // to close it when the time is up
  h.advance(0.2);
  step();
  EXPECT_TRUE(sub_shown);
  // Together with the 0.2 s above this makes 0.35 s on "Quit", past the 0.3 s limit; at 0.2 s the
  // submenu had to be open still.
  h.advance(0.15);
  step();
  step();
  EXPECT_FALSE(sub_shown);
  EXPECT_TRUE(menu_open());
}

TEST_F(MenuFixture, LeavingAnOpenSubmenusRowForAnEarlierOneOpensThatInTheNextPass) {
  // Set before the menu opens, so the popup's sizing pass already measures the extra row.
  with_export = true;
  step();
  open_menu();
  h.move_to(export_row.rect.center());
  step();
  step();  // the submenu's sizing pass
  ASSERT_TRUE(export_shown);
  // Up onto "Recent", away from the open submenu: "Recent" is drawn before "Export"
  // closes, so it can only open in a pass of its own, which the closing asks for.
  h.move_to({recent.rect.min.x + 4, recent.rect.center().y});
  step();
  EXPECT_FALSE(sub_shown);
  // The closing has cleared the open item, which leaves "Recent" free to claim it in the next
  // pass.
  EXPECT_EQ(menu_open_item(h.ctx(), file.id.with("popup")), std::nullopt);
  // Zero asks for the next frame at once. Without it the submenu of "Recent" would wait for
  // further input, as the pointer is already at rest.
  EXPECT_EQ(h.output().platform.repaint_after, 0.0);
  step();
  step();  // its sizing pass
  EXPECT_TRUE(sub_shown);
  EXPECT_FALSE(export_shown);
}

TEST(MenuOpenItem, AnOpenSubmenuCountsOnlyWhileItAndItsMenuAreShown) {
  // One combination of marks and the expected answer: the item counts as open only if its menu was
  // shown in the previous pass and the item itself was marked as shown.
  struct Case {
    const char* name;
    bool menu_shown_before;
    bool item_marked_shown;
    bool open;
  };
  const Case cases[] = {
      {"both shown", true, true, true},
      {"item never shown", true, false, false},
      {"menu not shown in the previous pass", false, true, false},
  };
  for (const Case& c : cases) {
    Harness h;
    const Id menu = Id::from("menu"), item = Id::from("item");
    h.run_frames(2, [](Ui&) {});
    // Marked in the frame directly before the query, because the menu's own mark is looked up for
    // the previous pass.
    if (c.menu_shown_before) h.step([&](Ui&) { mark_menu_shown(h.ctx(), menu); });
    std::optional<Id> seen;
    h.step([&](Ui&) {
      set_menu_open_item(h.ctx(), menu, item);
      if (c.item_marked_shown) mark_menu_shown(h.ctx(), item);
      // The query also clears an item that fails the check. The second query below, which sets
      // nothing beforehand, shows that.
      seen = menu_open_item(h.ctx(), menu);
    });
    EXPECT_EQ(seen.has_value(), c.open) << c.name;
    if (!c.open) {
      // The stale item is gone for good.
      h.step([&](Ui&) { seen = menu_open_item(h.ctx(), menu); });
      EXPECT_FALSE(seen) << c.name;
    }
  }
}

TEST_F(MenuFixture, SubmenuOpenedFromCodeShowsInTheSamePass) {
  step();
  open_menu();
  // Both ids come from the pass before, as the submenu's id is needed ahead of the call that draws
  // it.
  const Id popup = file.id.with("popup"), sub = recent.id.with("submenu");
  // As a keyboard opening does it: recorded as shown, made the open item, then drawn.
  auto build_opening = [&](Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      file = menu_button(bar, "File", [&](Ui& m) {
               button(m, "Open");
               recent = button(m, "Recent");
               // The order matters: the item must be marked as shown before it is looked up, or it
               // would be dropped as stale, and both calls must precede submenu, which reads the
               // open item. The popup was shown in the previous pass by open_menu, so the other
               // condition holds too.
               mark_menu_shown(h.ctx(), sub);
               set_menu_open_item(h.ctx(), popup, sub);
               sub_shown = submenu(m, recent, [&](Ui& s) { button(s, "a.wav"); }).has_value();
             }).first;
    });
  };
  sub_shown = false;
  h.step(build_opening);
  EXPECT_TRUE(sub_shown);
}

TEST_F(MenuFixture, PopupsStartFromTheMenuLookAndTheCallersConfiguration) {
  step();
  open_menu();
  Style seen_popup, seen_sub;
  MenuConfig own;
  // Changes only the menu width; it is passed to the submenu alone, so the parent popup keeps its
  // own width.
  own.style = [](Style& s) { s.spacing.menu_width = 300.0f; };
  auto build_own = [&](Ui& ui) {
    menu_bar(ui, config, [&](Ui& bar) {
      file = menu_button(bar, "File", [&](Ui& m) {
               // Copies the style before the first row is drawn, so it shows what the popup starts
               // with.
               seen_popup = m.style();
               button(m, "Open");
               recent = button(m, "Recent");
               submenu(m, own, recent, [&](Ui& s) {
                 seen_sub = s.style();
                 wav = button(s, "a.wav");
               });
             }).first;
    });
  };
  h.move_to(recent.rect.center());
  // Three frames: one for the hover to open the submenu, one for its sizing pass and one at its
  // final size.
  h.run_frames(3, build_own);
  EXPECT_EQ(seen_popup.spacing.button_padding, (Vec2{2.0f, 0.0f}));
  EXPECT_TRUE(seen_popup.visuals.widgets.inactive.bg_stroke.is_empty());
  EXPECT_TRUE(seen_popup.visuals.widgets.inactive.weak_bg_fill.is_transparent());
  EXPECT_EQ(seen_sub.spacing.menu_width, 300.0f);
  EXPECT_EQ(wav.rect.width(), 300.0f);
}

TEST_F(MenuFixture, RowsFindTheirMenuRoot) {
  step();
  open_menu();
  Id in_popup, in_nested, in_bar, outside;
  auto build_roots = [&](Ui& ui) {
    // Outside a menu there is no menu root to find, and the search ends at the outermost Ui, whose
    // id is "root".
    outside = menu_root(ui).id();
    menu_bar(ui, config, [&](Ui& bar) {
      in_bar = menu_root(bar).id();
      file = menu_button(bar, "File", [&](Ui& m) {
               in_popup = menu_root(m).id();
               // The nested layout is a Ui of its own, so the search has to go up through it to
               // reach the popup.
               m.vertical([&](Ui& v) { in_nested = menu_root(v).id(); });
             }).first;
    });
  };
  h.step(build_roots);
  EXPECT_EQ(in_popup, file.id.with("popup"));
  EXPECT_EQ(in_nested, in_popup);
  EXPECT_NE(in_bar, outside);
  EXPECT_EQ(outside, Id::from("root"));
}

TEST_F(MenuFixture, RowsOfMenusDescribeThemselvesAsMenuItems) {
  // Switched on before the first step, so that the frames which draw the menu also describe it.
  h.ctx().enable_accessibility(true);
  step();
  open_menu();
  EXPECT_EQ(h.access_node(open.id)->role, Role::menu_item);
  EXPECT_EQ(h.access_node(file.id)->role, Role::menu_item);
  Response plain;
  // The same button function is used here outside a menu, so the role comes from where a button is
  // placed and not from the call.
  h.step([&](Ui& ui) { plain = button(ui, "plain"); });
  EXPECT_EQ(h.access_node(plain.id)->role, Role::button);
}

// Two labels with context menus; remembers what was shown in any pass of a frame.
struct ContextMenus {
  Response first, second, copy, focusable;
  bool first_shown = false, second_shown = false;
  // The flags are only ever set here, as a frame may run more than one pass; callers reset them
  // before a step. The |= also evaluates its right side when the flag is already true, so the menu
  // is built in later passes as well, which || would skip.
  void operator()(Ui& ui) {
    first = label(ui, "first label");
    first_shown |= context_menu(first, [&](Ui& m) { copy = button(m, "Copy"); }).has_value();
    ui.add_space(40);
    second = label(ui, "second label");
    second_shown |= context_menu(second, [&](Ui& m) { button(m, "Paste"); }).has_value();
    focusable = button(ui, "focus me");
    context_menu(focusable, [&](Ui& m) { button(m, "Rename"); });
  }
};

TEST(ContextMenu, SecondaryClickOpensAtThePointerAndAClickOutsideCloses) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  ContextMenus w;
  auto step = [&] {
    w.first_shown = w.second_shown = false;
    // Passed by reference, because a copied callable would keep the Responses and flags to itself
    // and w would stay unchanged.
    h.step(std::ref(w));
  };
  step();
  const Id first_menu = context_menu_id(w.first.id);
  // Off the label's centre by {3, 1}, so a menu placed at the centre instead of the pointer would
  // be noticed.
  const Vec2 at = w.first.rect.center() + Vec2{3, 1};
  h.click_at(at, PointerButton::secondary);
  step();
  EXPECT_TRUE(is_context_menu_open(w.first));
  step();
  EXPECT_TRUE(w.first_shown);
  EXPECT_EQ(area_rect_of(h, first_menu).min, at);
  // A click outside closes it; so does Escape; a click on a row closes it too.
  h.click_at({700, 500});
  step();
  EXPECT_FALSE(is_context_menu_open(w.first));
  h.click_at(at, PointerButton::secondary);
  step();
  // A second step takes the menu past its sizing pass before the key arrives.
  step();
  h.key_press(Key::escape);
  step();
  EXPECT_FALSE(is_context_menu_open(w.first));
  h.click_at(at, PointerButton::secondary);
  step();
  step();
  h.click_at(w.copy.rect.center());
  step();
  EXPECT_TRUE(w.copy.clicked());
  EXPECT_FALSE(is_context_menu_open(w.first));
  // A secondary click elsewhere closes it as well.
  h.click_at(at, PointerButton::secondary);
  step();
  step();
  h.click_at({700, 500}, PointerButton::secondary);
  step();
  EXPECT_FALSE(h.ctx().any_popup_open());
}

TEST(ContextMenu, OnlyTheLaterOfTwoRequestsInOnePassOpens) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  ContextMenus w;
  h.step(std::ref(w));
  h.click_at(w.first.rect.center(), PointerButton::secondary);
  h.click_at(w.second.rect.center(), PointerButton::secondary);
  // Reset once for the two steps below, so the first menu must stay hidden in both of them.
  w.first_shown = w.second_shown = false;
  h.step(std::ref(w));
  h.step(std::ref(w));
  EXPECT_FALSE(w.first_shown);
  EXPECT_TRUE(w.second_shown);
  EXPECT_TRUE(is_context_menu_open(w.second));
  EXPECT_FALSE(is_context_menu_open(w.first));
  // Another context menu replaces it: one popup per context.
  h.advance(1.0);
  h.click_at(w.first.rect.center(), PointerButton::secondary);
  h.step(std::ref(w));
  EXPECT_TRUE(is_context_menu_open(w.first));
  EXPECT_FALSE(is_context_menu_open(w.second));
}

TEST(ContextMenu, MenuKeyOpensTheFocusedWidgetsMenu) {
  Harness h;
  h.ctx().set_text_layouter(test::make_fixed_font());
  ContextMenus w;
  h.step(std::ref(w));
  h.click_at(w.focusable.rect.center());
  h.step(std::ref(w));
  // The menu key goes to the focused widget, so the test means something only if the click above
  // gave it the focus.
  ASSERT_EQ(h.focused(), w.focusable.id);
  h.key_press(Key::context_menu);
  h.step(std::ref(w));
  EXPECT_TRUE(is_context_menu_open(w.focusable));
  EXPECT_EQ(area_rect_of(h, context_menu_id(w.focusable.id)).min, w.focusable.rect.center());
}

}  // namespace
}  // namespace ui

// Menu keyboard navigation, row alignment and the pointer rules of menus, driven through a
// test menu model (support/menu_model.h): a bar with File, Edit and View, File holding
// plain rows, two submenu rows, a separator and a disabled row.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/state/kit_memory.h"
#include "support/kit_harness.h"
#include "support/menu_model.h"
#include "ui/menu.h"
#include "ui/menu_state.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

using testing::MenuModel;
using testing::MenuSpec;
using testing::row;
using testing::RowSpec;
using testing::separator;
using testing::submenu_row;
using ui::Id;
using ui::Key;

// Labels count up from "a.wav", so files(6) ends at "f.wav". Only n up to 26 gives letters.
std::vector<RowSpec> files(int n) {
  std::vector<RowSpec> out;
  for (int i = 0; i < n; ++i)
    out.push_back(row(std::string(1, static_cast<char>('a' + i)) + ".wav"));
  return out;
}

// Labels must be unique across all menus and submenus, as the model records rows by label alone.
// The separator is row 3 of File, counted from 0, and is looked up as "File#3".
std::vector<MenuSpec> standard_menus() {
  RowSpec disabled = row("Disabled");
  disabled.enabled = false;
  RowSpec open = row("Open");
  open.shortcut = ui::KeyboardShortcut{ui::Modifiers::command_only(), Key::o};
  return {
      {"File",
       {open, submenu_row("Recent", files(6)), submenu_row("Export", {row("WAV"), row("MP3")}),
        separator(), disabled, row("Quit")}},
      {"Edit", {row("Undo"), row("Redo")}},
      {"View", {row("Zoom")}},
  };
}

// Drives one window with the model's bar and answers questions by label. Inputs such as press()
// and open() run the frames they need, while a focus change usually shows one step later, which is
// why the tests step again before they read focused().
class Menus {
 public:
  // Runs one frame at once, so the headings have rects and ids before a test clicks or focuses
  // them.
  explicit Menus(std::vector<MenuSpec> menus = standard_menus()) : kh({900.0f, 600.0f}) {
    model.menus = std::move(menus);
    step();
  }

  void step() {
    model.begin_frame();
    kh.step([this](ui::Ui& ui) { model(ui); });
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) step();
  }
  // Only for labels that have been laid out: open the menu, and step, before asking for one of its
  // rows.
  const ui::Response& at(const std::string& label) { return model.rows.at(label); }
  Id id(const std::string& label) { return at(label).id; }
  // A label that was never recorded counts as not shown, so it can be asked about a submenu that
  // hasn't opened yet.
  bool shown(const std::string& label) {
    const auto it = model.shown.find(label);
    return it != model.shown.end() && it->second;
  }
  std::optional<Id> focused() { return kh.h.focused(); }
  // Clicks a top-level heading and steps past the popup's sizing pass.
  void open(const std::string& heading) {
    kh.h.click_at(at(heading).rect.center());
    steps(2);
  }
  // One step lets the menu handle the key. If that moves the focus, the move is seen after one
  // more step.
  void press(Key key) {
    kh.h.key_press(key);
    step();
  }
  // Empty when the menu has no record, so a test that isn't sure of one asserts it before reading
  // a field.
  std::optional<MenuNavigation> nav(const std::string& menu) {
    return read_menu_navigation_of(kh.h.ctx(), model.popup_of(menu));
  }

  testing::KitHarness kh;
  MenuModel model;
};

// ---- the step target ----

TEST(MenuStepTarget, EnabledItemsWithWrapAround) {
  const Id a = Id::from("a"), b = Id::from("b"), c = Id::from("c"), d = Id::from("d");
  // The number beside each id is the enabled flag, and only 1 counts. With b at 0 and the last
  // item at 2, the rows that can be reached are a, c and d.
  const std::vector<MenuNavItem> items{{a, 1}, {b, 0}, {c, 1}, {d, 1}, {Id::from("e"), 2}};
  struct Case {
    const char* name;
    std::optional<Id> current;
    MenuStep step;
    bool backwards;
    std::optional<Id> expected;
  };
  const Case cases[] = {
      {"first", c, MenuStep::First, false, a},
      {"last (a word other than 1 is disabled)", a, MenuStep::Last, false, d},
      {"next skips a disabled row", a, MenuStep::Step, false, c},
      {"next wraps", d, MenuStep::Step, false, a},
      {"previous wraps", a, MenuStep::Step, true, d},
      {"previous skips a disabled row", c, MenuStep::Step, true, a},
      {"nothing focused, forwards", std::nullopt, MenuStep::Step, false, a},
      {"nothing focused, backwards", std::nullopt, MenuStep::Step, true, d},
      {"focus on a disabled row, forwards", b, MenuStep::Step, false, a},
      {"focus elsewhere, backwards", Id::from("x"), MenuStep::Step, true, d},
  };
  // A current id that is disabled or not in the list counts as no position at all: stepping
  // forwards then starts at the first enabled row and backwards at the last.
  for (const Case& c : cases)
    EXPECT_EQ(menu_step_target(items, c.current, c.step, c.backwards), c.expected) << c.name;

  // With every row disabled there is no target, and the search has to end instead of going round
  // for ever.
  const std::vector<MenuNavItem> none{{a, 0}, {b, 0}};
  for (MenuStep s : {MenuStep::First, MenuStep::Last, MenuStep::Step})
    EXPECT_EQ(menu_step_target(none, a, s, false), std::nullopt);
  EXPECT_EQ(menu_step_target(std::span<const MenuNavItem>{}, std::nullopt, MenuStep::Step, true),
            std::nullopt);

  // Bar entries follow the same rules with a bool as the flag: back from a wraps past the end to
  // c, and forwards from c wraps to a, with b passed over both ways.
  const std::vector<MenuBarEntry> bar{{a, true}, {b, false}, {c, true}};
  EXPECT_EQ(menu_step_target(bar, a, MenuStep::Step, true), c);
  EXPECT_EQ(menu_step_target(bar, c, MenuStep::Step, false), a);
}

// ---- keys inside a menu ----

TEST(MenuKeys, HomeEndAndTheArrowsMoveTheFocusAmongEnabledRows) {
  // Focus on the heading gives the same results as no focus, since the heading is not one of the
  // rows.
  struct Case {
    const char* name;
    std::optional<std::string> start;  // focused row; none: nothing focused
    Key key;
    std::string expected;
  };
  const Case cases[] = {
      {"down with nothing focused", std::nullopt, Key::arrow_down, "Open"},
      {"up with nothing focused", std::nullopt, Key::arrow_up, "Quit"},
      {"down from the heading", "File", Key::arrow_down, "Open"},
      {"up from the heading", "File", Key::arrow_up, "Quit"},
      {"down from the last row wraps", "Quit", Key::arrow_down, "Open"},
      {"up from the first row wraps", "Open", Key::arrow_up, "Quit"},
      {"down skips the separator and the disabled row", "Export", Key::arrow_down, "Quit"},
      {"home", "Quit", Key::home, "Open"},
      {"end", "Open", Key::end, "Quit"},
  };
  for (const Case& c : cases) {
    Menus m;
    m.open("File");
    if (c.start)
      m.kh.h.ctx().request_focus(m.id(*c.start));
    else
      m.kh.h.ctx().clear_focus();
    // Lets the request or the clearing take effect before the key arrives.
    m.step();
    m.press(c.key);
    m.step();
    EXPECT_EQ(m.focused(), m.id(c.expected)) << c.name;
    // Moving among the rows must neither close the menu nor leave it out of keyboard mode.
    EXPECT_TRUE(m.shown("File")) << c.name;
    ASSERT_TRUE(m.nav("File")) << c.name;
    EXPECT_TRUE(m.nav("File")->keyboard_active) << c.name;
  }
}

// Covers rows that are all disabled and no rows at all; the second reaches the step code with an
// empty list.
TEST(MenuKeys, AMenuWithoutEnabledRowsTakesTheKeysAndFocusesNothing) {
  RowSpec a = row("A"), b = row("B");
  a.enabled = b.enabled = false;
  for (const std::vector<RowSpec>& rows : {std::vector<RowSpec>{a, b}, std::vector<RowSpec>{}}) {
    Menus m({{"File", rows}});
    m.open("File");
    m.kh.h.ctx().clear_focus();
    m.step();
    for (Key k : {Key::home, Key::end, Key::arrow_up, Key::arrow_down}) {
      m.press(k);
      EXPECT_EQ(m.focused(), std::nullopt);
    }
    // The keys were taken as menu keys although there was nothing to focus, so keyboard mode is
    // on.
    EXPECT_TRUE(m.nav("File")->keyboard_active);
    EXPECT_TRUE(m.shown("File"));
  }
}

TEST(MenuKeys, MovingThePointerEndsKeyboardMode) {
  Menus m;
  m.open("File");
  m.press(Key::arrow_down);
  EXPECT_TRUE(m.nav("File")->keyboard_active);
  // The key press is what turned keyboard mode on, and the pointer's movement alone, without a
  // click, turns it off again.
  m.kh.h.move_to({700.0f, 500.0f});
  m.step();
  EXPECT_FALSE(m.nav("File")->keyboard_active);
}

TEST(MenuKeys, APendingStepWaitsForTheFirstPassWithRows) {
  // Opens a menu with no rows, so that the pending step meets passes in which it can't be carried
  // out.
  Menus m(std::vector<MenuSpec>{MenuSpec{"File", {}}});
  m.open("File");
  const Id popup = m.model.popup_of("File");
  m.kh.h.ctx().clear_focus();
  set_menu_pending_step(m.kh.h.ctx(), popup, MenuStep::Last);
  m.steps(3);  // no rows yet: the step stays pending
  EXPECT_EQ(m.nav("File")->pending_step, MenuStep::Last);
  EXPECT_EQ(m.focused(), std::nullopt);
  // Changes the live model while the popup is open; the next pass is the first that has rows.
  m.model.menus[0].rows = {row("One"), row("Two")};
  m.step();
  // MenuStep::Step is the resting value of the record and means that nothing is pending. If it
  // stayed at Last, each later pass would pull the focus back to the last row.
  EXPECT_EQ(m.nav("File")->pending_step, MenuStep::Step);
  // The step was consumed in the pass before, and the focus it asked for arrives in this one.
  m.step();
  EXPECT_EQ(m.focused(), m.id("Two"));
}

TEST(MenuKeys, ArrowUpOnAFocusedHeadingOpensItsMenuAtTheLastRow) {
  Menus m;
  m.kh.h.ctx().request_focus(m.id("File"));
  m.step();
  m.press(Key::arrow_up);
  EXPECT_TRUE(m.kh.h.ctx().is_popup_open(m.model.popup_of("File")));
  EXPECT_EQ(m.focused(), m.id("File"));  // the rows do not exist yet
  // The popup has to be laid out before "Quit" exists, and only then can the pending step focus
  // it.
  m.steps(2);
  EXPECT_EQ(m.focused(), m.id("Quit"));
}

// Arrow left does the same as Escape here, because the menu to the left of a submenu is its
// parent.
TEST(MenuKeys, EscapeInASubmenuClosesOnlyItAndFocusesItsRow) {
  for (Key close : {Key::escape, Key::arrow_left}) {
    Menus m;
    m.open("File");
    m.kh.h.ctx().request_focus(m.id("Recent"));
    m.step();
    m.press(Key::arrow_right);
    m.steps(2);  // the submenu's sizing pass, then its first row takes the focus
    ASSERT_TRUE(m.shown("Recent"));
    EXPECT_EQ(m.focused(), m.id("a.wav"));
    m.press(close);
    m.step();
    EXPECT_FALSE(m.shown("Recent"));
    // The key must be used up by the submenu: if the parent saw it in the same pass, Escape would
    // close both.
    EXPECT_TRUE(m.shown("File"));
    EXPECT_EQ(m.focused(), m.id("Recent"));
    // Kept in the submenu's own record, which outlives its popup.
    EXPECT_TRUE(m.nav("Recent")->closed_by_key);
  }
}

TEST(MenuKeys, EscapeInATopLevelMenuClosesItAndFocusesItsHeading) {
  Menus m;
  m.open("File");
  m.press(Key::arrow_down);
  // The focus is on a row at this point, so finding it on the heading afterwards shows that it was
  // moved there.
  m.press(Key::escape);
  m.step();
  EXPECT_FALSE(m.kh.h.ctx().any_popup_open());
  EXPECT_EQ(m.focused(), m.id("File"));
}

TEST(MenuKeys, AFocusedWidgetOutsideTheRowsKeepsTheArrowsButEscapeStillCloses) {
  // `foreign` makes the row a focusable widget that is not one of the menu's own rows, as a search
  // field in a menu would be.
  RowSpec search = row("Search");
  search.foreign = true;
  Menus m({{"File", {search, row("Open"), row("Quit")}}});
  std::vector<bool> down_left;
  m.model.after_body = [&](ui::Ui& ui, const MenuContext&) {
    // Runs after the menu's body and notes whether the arrow press is still in the input, meaning
    // that nobody took it.
    down_left.push_back(ui.ctx().input().key_pressed(Key::arrow_down));
  };
  m.open("File");
  m.kh.h.ctx().request_focus(m.id("Search"));
  m.step();
  // Drops the notes of the frames before the key press, which would otherwise come first and read
  // false.
  down_left.clear();
  m.kh.h.key_press(Key::arrow_down);
  m.step();
  ASSERT_FALSE(down_left.empty());
  EXPECT_TRUE(down_left.front());  // left for the focused widget
  // A key left to another widget must not switch the menu to keyboard mode.
  EXPECT_EQ(m.nav("File")->keyboard_active, false);
  m.press(Key::escape);
  EXPECT_FALSE(m.kh.h.ctx().any_popup_open());
}

TEST(MenuKeys, ArrowsAtTheEndsOfAMenuStepAlongTheBar) {
  struct Case {
    const char* name;
    std::vector<std::string> bar;
    std::string from;
    Key key;
    std::string to;
  };
  const Case cases[] = {
      {"left from the first menu wraps to the last",
       {"File", "Edit", "View"},
       "File",
       Key::arrow_left,
       "View"},
      {"right from the last menu wraps to the first",
       {"File", "Edit", "View"},
       "View",
       Key::arrow_right,
       "File"},
      {"right to the next", {"File", "Edit", "View"}, "File", Key::arrow_right, "Edit"},
      {"left in a bar of one menu comes back to it", {"File"}, "File", Key::arrow_left, "File"},
  };
  for (const Case& c : cases) {
    std::vector<MenuSpec> menus;
    // Gives each menu a single row named after it, such as "File row", so the expected row follows
    // from the heading's label.
    for (const std::string& label : c.bar) menus.push_back({label, {row(label + " row")}});
    Menus m(menus);
    m.open(c.from);
    // Puts the focus on the menu's row. The assertion below makes sure of it, so the horizontal
    // arrow is known to start inside the menu.
    m.press(Key::arrow_down);
    m.step();
    ASSERT_EQ(m.focused(), m.id(c.from + " row")) << c.name;
    m.press(c.key);
    m.step();
    // The heading has the focus first, and its row follows once the popup has been laid out.
    EXPECT_EQ(m.focused(), m.id(c.to)) << c.name;
    EXPECT_TRUE(m.kh.h.ctx().is_popup_open(m.model.popup_of(c.to))) << c.name;
    // The bar opened the neighbour as from the keyboard: its first row takes the focus.
    m.steps(2);
    EXPECT_EQ(m.focused(), m.id(c.to + " row")) << c.name;
  }
}

// The row "Recent" is not in the bar, so the step has to start from the heading the submenu
// belongs to: right of File is Edit.
TEST(MenuKeys, ArrowRightInASubmenuStepsFromItsTopLevelHeading) {
  Menus m;
  m.open("File");
  m.kh.h.ctx().request_focus(m.id("Recent"));
  m.step();
  m.press(Key::arrow_right);
  m.steps(2);
  ASSERT_EQ(m.focused(), m.id("a.wav"));
  // Each submenu's record carries the top-level heading, so no walk up through the parents is
  // needed to find it.
  EXPECT_EQ(read_root_heading(m.kh.h.ctx(), m.model.popup_of("Recent")), m.id("File"));
  m.press(Key::arrow_right);
  m.step();
  EXPECT_EQ(m.focused(), m.id("Edit"));
  EXPECT_TRUE(m.kh.h.ctx().is_popup_open(m.model.popup_of("Edit")));
  // The whole chain closes, not only the submenu in which the key was pressed.
  EXPECT_FALSE(m.kh.h.ctx().is_popup_open(m.model.popup_of("File")));
}

TEST(MenuKeys, WithoutABarTheHorizontalArrowsDoNothing) {
  Menus m;
  m.open("File");
  // A context with null for its last two ids, as for a menu that stands in no bar.
  const MenuContext lone{m.id("File"), m.model.popup_of("File"), Id::null(), Id::null()};
  // Calls the step directly in a pass that draws no menu, so nothing else can open or close a
  // popup.
  m.kh.h.step([&](ui::Ui& ui) { step_menu_bar(ui, lone, true); });
  EXPECT_TRUE(m.kh.h.ctx().is_popup_open(m.model.popup_of("File")));
}

TEST(MenuKeys, ASubmenuOpenedFromTheKeyboardStaysOpenUnderAPointerRestingElsewhere) {
  Menus m;
  m.open("File");
  // Leaves the pointer on a plain row of the parent. A pointer there would normally be a reason to
  // close a submenu of another row.
  m.kh.h.move_to(m.at("Quit").rect.center());
  m.steps(2);
  m.kh.h.ctx().request_focus(m.id("Recent"));
  m.step();
  m.press(Key::arrow_right);
  // 4 x 0.2 = 0.8 seconds in all, well past the 0.35 after which a resting pointer switches
  // submenus in the last test below.
  for (int i = 0; i < 4; ++i) {
    m.kh.h.advance(0.2);
    m.step();
    EXPECT_TRUE(m.shown("Recent")) << i;
  }
}

TEST(MenuChain, ClosingAMenuClosesEverySubmenuOpenBeneathIt) {
  Menus m;
  m.open("File");
  // Hovering is enough to open the submenu. The steps give it time to be sized and shown.
  m.kh.h.move_to(m.at("Recent").rect.center());
  m.steps(3);
  ASSERT_TRUE(m.shown("Recent"));
  const Id file = m.model.popup_of("File"), recent = m.model.popup_of("Recent");
  // The pass draws nothing, so the closing is the work of this call alone and no row can open its
  // submenu again.
  m.kh.h.step([&](ui::Ui&) { close_open_submenu_chain(m.kh.h.ctx(), file); });
  EXPECT_FALSE(m.kh.h.ctx().any_popup_open());
  // Both records have to forget their open row, or the submenu would come back when the parent is
  // opened again.
  for (Id menu : {file, recent})
    EXPECT_EQ(m.kh.h.ctx().memory().read<ui::MenuState>(ui::menu_state_id(menu))->open_item,
              std::nullopt);

  // Records that name each other in a ring are each visited once.
  const Id a = Id::from("a"), b = Id::from("b");
  m.kh.h.step([&](ui::Ui&) {
    ui::Context& ctx = m.kh.h.ctx();
    // a names b as its open item and b names a. Following the links without remembering the
    // visited menus would never end.
    for (auto [menu, item] : {std::pair{a, b}, std::pair{b, a}}) {
      // Makes the menu's record current before an open item is stored in it.
      ui::mark_menu_shown(ctx, menu);
      ui::set_menu_open_item(ctx, menu, item);
    }
    close_open_submenu_chain(ctx, a);
    EXPECT_EQ(ctx.memory().read<ui::MenuState>(ui::menu_state_id(b))->open_item, std::nullopt);
  });
}

TEST(MenuShortcut, PressesMatchTheirModifiersLogically) {
  struct Case {
    const char* name;
    ui::Event event;
    bool pressed;
  };
  // The second value is Ctrl and the third Shift. The flags for the command key stay unset, so the
  // first case depends on Ctrl being accepted in its place.
  const ui::Modifiers ctrl{false, true, false, false, false};
  const ui::Modifiers ctrl_shift{false, true, true, false, false};
  const Case cases[] = {
      {"Ctrl counts as the command key", ui::Event::key_event(Key::s, true, ctrl), true},
      {"the command key itself", ui::Event::key_event(Key::s, true, ui::Modifiers::command_only()),
       true},
      {"a repeat", ui::Event::key_event(Key::s, true, ctrl, true), false},
      {"a release", ui::Event::key_event(Key::s, false, ctrl), false},
      {"Shift as well", ui::Event::key_event(Key::s, true, ctrl_shift), false},
      {"another key", ui::Event::key_event(Key::d, true, ctrl), false},
      {"no modifier", ui::Event::key_event(Key::s, true), false},
  };
  // An extra Shift, a missing modifier, a repeat and a release each make the press not count, so a
  // held shortcut fires once and Ctrl+Shift+S stays free for another command.
  for (const Case& c : cases) {
    ui::InputState input;
    input.events = {c.event};
    EXPECT_EQ(shortcut_pressed(input, ui::Modifiers::command_only(), Key::s), c.pressed) << c.name;
  }
}

TEST(MenuFocusRing, ShowsOnlyWhileFocusedAndNotHovered) {
  testing::KitHarness kh;
  ui::Response b;
  // Draws a plain button and lets menu_item_paint_focus add the ring, so the rule is checked
  // without a menu around it.
  auto frame = [&] {
    kh.step([&](ui::Ui& ui) {
      b = ui::button(ui, "File");
      menu_item_paint_focus(ui, b, Theme::for_ui(ui), true);
    });
  };
  // Recognises the ring by three properties together: the accent text colour, a rect 0.75 points
  // inside the button, and 5-point corners. A border of the button itself doesn't match.
  auto ring = [&] {
    for (const ui::RectShape& s : kh.shapes_of<ui::RectShape>())
      if (s.stroke.color == kh.theme().accent_text && s.rect == b.rect.shrink(0.75f) &&
          s.corner_radius == ui::CornerRadius::same(5.0f))
        return true;
    return false;
  };
  frame();
  // Possible only after the first frame, which gave the button its id; the two frames that follow
  // bring the focus and the ring.
  kh.h.ctx().request_focus(b.id);
  frame();
  frame();
  EXPECT_TRUE(ring());
  kh.h.move_to(b.rect.center());
  frame();
  EXPECT_FALSE(ring());  // hovered
  // A pointer click gives the focus up: no ring after mouse clicks.
  kh.h.click_at(b.rect.center());
  frame();
  // Takes the pointer off the button, so that the missing ring can't be put down to hovering.
  kh.h.move_to({300, 250});
  frame();
  EXPECT_FALSE(kh.h.focused());
  EXPECT_FALSE(ring());
}

// ---- the look ----

TEST(MenuStyle, AThemeChangeReachesAnOpenPopupInTheNextPass) {
  Menus m;
  ui::Style seen;
  // Copies the style from inside the menu's body, since a popup has a style of its own apart from
  // the window's.
  m.model.after_body = [&](ui::Ui& ui, const MenuContext&) { seen = ui.style(); };
  m.open("File");
  EXPECT_EQ(seen.visuals.window_fill, m.kh.theme().raised);
  m.kh.settings.mode = ThemeMode::Dark;
  m.kh.settings.accent = Accent::Amber;
  // One step only: a popup that kept the style it was opened with would still show the light theme
  // here.
  m.step();
  const Theme dark = m.kh.theme();
  EXPECT_EQ(seen.visuals.window_fill, dark.raised);
  EXPECT_EQ(seen.visuals.window_stroke, (ui::Stroke{1.0f, dark.border}));
  EXPECT_EQ(seen.visuals.widgets.hovered.weak_bg_fill, dark.accent_soft);
  EXPECT_EQ(seen.visuals.popup_shadow.color.a, 168);
  EXPECT_EQ(seen.spacing.menu_width, kMenuMinWidth);
  EXPECT_EQ(seen.visuals.menu_corner_radius, ui::CornerRadius::same(6.0f));
  // A square-cornered theme gives square menus.
  m.kh.square_corners = true;
  m.step();
  EXPECT_EQ(seen.visuals.menu_corner_radius, ui::CornerRadius::same(0.0f));
}

// ---- row alignment ----

RowSpec width_row(std::string label, float w) {
  RowSpec r = row(std::move(label));
  // Sets the width the row reports as its wish; a row without it reports what its label and hint
  // need.
  r.natural_width = w;
  return r;
}

// Even the widest, 231 points, is below kMenuMinWidth, so the width that the first pass assumed is
// already right.
TEST(MenuWidth, RowsNarrowerThanTheMinimumGiveTheMinimumWithoutAnExtraPass) {
  Menus m({{"File", {width_row("a", 120.0f), row("b"), width_row("c", 231.0f)}}});
  m.kh.h.click_at(m.at("File").rect.center());
  for (int i = 0; i < 3; ++i) {
    m.step();
    // Looks at each frame separately, since an extra pass would be listed only in the frame in
    // which it ran.
    for (const std::string& reason : m.kh.h.output().discard_reasons)
      EXPECT_NE(reason, "align menu row widths");
  }
  // 0 stands for no stored width, in which case menus fall back to the minimum.
  EXPECT_EQ(m.nav("File")->width, 0.0f);  // never stored
  // An infinite delay means that no further frame was asked for: the menu has come to rest.
  EXPECT_EQ(m.kh.h.output().platform.repaint_after, std::numeric_limits<double>::infinity());
  for (const char* r : {"a", "b", "c"}) EXPECT_EQ(m.at(r).rect.width(), kMenuMinWidth) << r;
}

// "wide" sets the width and has no hint, while the two rows with hints are narrower. Their hints
// line up only if they are stretched to 300 as well.
TEST(MenuWidth, TheWidestRowSetsEveryRowsWidthAndTheHintsLineUp) {
  RowSpec save = row("Save");
  save.shortcut = ui::KeyboardShortcut{ui::Modifiers::command_only(), Key::s};
  RowSpec loop = row("Loop");
  loop.shortcut = ui::KeyboardShortcut{ui::Modifiers::none(), Key::l};
  Menus m({{"File", {save, width_row("wide", 300.0f), loop}}});
  // Steps by hand and not through open(), because the discarded pass is listed in the output of
  // this first frame.
  m.kh.h.click_at(m.at("File").rect.center());
  m.step();
  // The sizing pass measured 300 and was run again at once at that width.
  const auto& reasons = m.kh.h.output().discard_reasons;
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), "align menu row widths"), reasons.end());
  EXPECT_TRUE(m.shown("File"));
  for (const char* r : {"Save", "wide", "Loop"}) EXPECT_EQ(m.at(r).rect.width(), 300.0f) << r;
  EXPECT_EQ(m.nav("File")->width, 300.0f);

  // The hints (the smaller text) end 9 points before the common right edge.
  std::vector<float> hint_ends;
  for (const ui::TextShape& t : m.kh.shapes_of<ui::TextShape>())
    if (t.galley && (t.galley->text == "Ctrl+S" || t.galley->text == "L"))
      hint_ends.push_back(t.pos.x + t.galley->size.x);
  // Guards the indexing below and proves that both hints were painted once.
  ASSERT_EQ(hint_ends.size(), 2u);
  EXPECT_FLOAT_EQ(hint_ends[0], hint_ends[1]);
  EXPECT_FLOAT_EQ(hint_ends[0], m.at("Save").rect.max.x - 9.0f);
}

// The cases run in order on one open menu, and each starts from the width the one before it
// stored. 300.4 after 300 is too small a change and keeps 300, while 300.6 is taken over; 200 is
// raised to the minimum, and the second 200 changes nothing, so it asks for no repaint.
TEST(MenuWidth, TheStoredWidthFollowsTheWidestRowBothWays) {
  Menus m({{"File", {row("plain"), width_row("wide", 300.0f)}}});
  m.open("File");
  struct Case {
    float widest;
    float stored;
    bool repaint;
  };
  const Case cases[] = {
      {400.0f, 400.0f, true},        {300.0f, 300.0f, true},  // down to the widest row
      {300.4f, 300.0f, false},       {300.6f, 300.6f, true},         {250.0f, 250.0f, true},
      {200.0f, kMenuMinWidth, true}, {200.0f, kMenuMinWidth, false},
  };
  for (const Case& c : cases) {
    // Row 1 is "wide"; "plain" stays as it is and shows what the other rows receive.
    m.model.menus[0].rows[1].natural_width = c.widest;
    m.step();
    EXPECT_FLOAT_EQ(m.nav("File")->width, c.stored) << c.widest;
    // A delay of 0 asks for the next frame at once, which is needed only when the stored width
    // changed.
    EXPECT_EQ(m.kh.h.output().platform.repaint_after == 0.0, c.repaint) << c.widest;
    // The width stored in the last pass is applied in this one, so the rows are measured a step
    // later.
    m.step();
    EXPECT_FLOAT_EQ(m.at("plain").rect.width(), std::max(c.stored, 200.0f)) << c.widest;
    EXPECT_FLOAT_EQ(menu_min_width(m.kh.h.ctx(), m.model.popup_of("File")), c.stored);
  }
}

// NaN and infinity would spoil a maximum for good, so they have to be dropped before the widths
// are compared; the 200 of "plain" is what remains.
TEST(MenuWidth, RowsReportNothingOutsideAMenuAndNonFiniteWidthsAreIgnored) {
  Menus m({{"File",
            {width_row("nan", std::numeric_limits<float>::quiet_NaN()),
             width_row("inf", std::numeric_limits<float>::infinity()), row("plain")}}});
  m.open("File");
  EXPECT_FLOAT_EQ(m.nav("File")->measured_width, 200.0f);  // the menu item row's minimum
  // Outside a menu nothing is recorded anywhere (and nothing fails).
  m.kh.h.step([&](ui::Ui& ui) {
    record_menu_row_width(ui, 500.0f);
    // Registers a real widget, so only the lack of a menu around it can keep it from being
    // recorded.
    register_menu_item(ui, ui.allocate_response({10, 10}, ui::Sense::click_only()));
  });
  EXPECT_EQ(read_menu_navigation_of(m.kh.h.ctx(), Id::from("root")), std::nullopt);
}

// A separator fills the width it is given. If it did so during the sizing pass, the menu would
// never become narrower than the space offered, so there it reports a width of 0 but its full
// height.
TEST(MenuWidth, SeparatorsAreSixPointsHighInMenusAndOfNoWidthWhileAMenuIsMeasured) {
  Menus m;
  m.open("File");
  const ui::Response& sep = m.model.separators.at("File#3");
  EXPECT_EQ(sep.rect.height(), 6.0f);
  EXPECT_EQ(sep.rect.width(), m.at("Quit").rect.width());

  struct Case {
    const char* name;
    bool in_menu;
    bool sizing;
    ui::Vec2 size;
  };
  const Case cases[] = {
      {"in a menu", true, false, {180.0f, 6.0f}},
      {"in a menu's sizing pass", true, true, {0.0f, 6.0f}},
      {"elsewhere", false, false, {180.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    ui::Response r;
    m.kh.h.step([&](ui::Ui& ui) {
      ui::Ui region =
          ui.child(ui::Rect::from_min_size({10, 10}, {180, 100}), ui::Layout::top_down());
      // A menu config on the region is what makes it count as a menu, so no popup has to be
      // opened.
      if (c.in_menu) region.set_menu_config(std::make_shared<const ui::MenuConfig>());
      if (c.sizing) region.set_sizing_pass(true);
      r = menu_separator(region);
    });
    EXPECT_EQ(r.rect.size(), c.size) << c.name;
  }
}

// ---- pointer rules ----

TEST(MenuPointer, ClicksCloseTheWholeChainExceptOnASubmenuRow) {
  Menus m;
  m.open("File");
  // The click on a submenu row opens the submenu and must leave the parent standing, unlike a
  // click on a plain row.
  m.kh.h.click_at(m.at("Recent").rect.center());
  m.steps(3);
  EXPECT_TRUE(m.shown("File"));
  ASSERT_TRUE(m.shown("Recent"));
  // Goes along Recent's own line to 2 points before the submenu's rows, so the pointer crosses no
  // other row of the parent that could take over.
  m.kh.h.move_to({m.at("b.wav").rect.min.x - 2.0f, m.at("Recent").rect.center().y});
  m.step();
  m.kh.h.click_at(m.at("b.wav").rect.center());
  m.step();
  // Read from the frame of the click: the row reports the click in the same pass that closes the
  // popups.
  EXPECT_TRUE(m.at("b.wav").clicked());
  EXPECT_FALSE(m.kh.h.ctx().any_popup_open());
  // Both menus may still have been drawn in the frame that handled the click, so their absence is
  // checked in the next one.
  m.step();
  EXPECT_FALSE(m.shown("Recent"));
  EXPECT_FALSE(m.shown("File"));
}

TEST(MenuPointer, AnotherSubmenuRowWaitsWhileThePointerHeadsForTheOpenSubmenu) {
  Menus m;
  m.open("File");
  // Starts 8 points inside Recent's right edge, close to the submenu, so that the next move has a
  // clear direction.
  const ui::Vec2 start{m.at("Recent").rect.max.x - 8.0f, m.at("Recent").rect.center().y};
  m.kh.h.move_to(start);
  m.steps(3);
  ASSERT_TRUE(m.shown("Recent"));
  // Down and to the right, across "Export", towards the submenu's lower rows.
  const ui::Vec2 on_export{m.at("Export").rect.max.x - 4.0f, m.at("Export").rect.center().y};
  // Moves 4 points further right and one row down. A submenu that went by hover alone would switch
  // to Export here and snatch Recent away on the way to its lower rows.
  m.kh.h.move_to(on_export);
  m.step();
  EXPECT_TRUE(m.shown("Recent"));
  EXPECT_FALSE(m.shown("Export"));
  // Resting there: the open submenu gives way, and the row under the pointer opens.
  m.kh.h.advance(0.35);
  // The pointer hasn't moved since, only time has passed. The steps leave room for Recent to close
  // and for Export to be sized and then shown.
  m.steps(4);
  EXPECT_FALSE(m.shown("Recent"));
  EXPECT_TRUE(m.shown("Export"));
}

}  // namespace
}  // namespace ostrel

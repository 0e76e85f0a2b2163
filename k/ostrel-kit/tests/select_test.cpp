// The select: widths, the shown option and bad indices, popup size limits, opening and
// closing from the keyboard, the keyboard cursor, picking by click, the search filter.

#include "ostrel/components/select.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/kit_harness.h"
#include "ui/area.h"

namespace ostrel {
namespace {

using testing::KitHarness;

// This path matches SelectRun::step, which shows the select inside a child named "col". Tests that
// show a select straight at the root have to build their ids without it.
const ui::Id kControl = ui::Id::from("root").with("col").with("lang");
const ui::Id kPopup = ui::popup_id_of(kControl);

std::vector<SelectOption> options(std::size_t n) {
  std::vector<SelectOption> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({std::nullopt, "Option " + std::to_string(i)});
  return out;
}

// Holds what the caller of a select owns: the options, the index and the query. The Select is
// rebuilt on every step, so whether the popup is open and where its cursor stands live in the
// context's memory under kPopup.
struct SelectRun {
  KitHarness k{ui::Vec2{400.0f, 500.0f}};
  std::vector<SelectOption> opts = options(10);
  std::size_t index = 0;
  std::string query;
  bool with_query = false;
  bool keyboard = false;
  float column = 400.0f;
  ui::Response last;

  void step() {
    k.step([&](ui::Ui& ui) {
      ui::Ui col = ui.child(ui::Rect{{0, 0}, {column, 500}}, ui::Layout::top_down(), "col");
      Select s("lang");
      s.keyboard(keyboard);
      if (with_query) s.query(query);
      last = s.show_index(col, index, opts);
    });
  }
  // The first step gives the trigger a rect to click, the second handles the click and the third
  // gets past the measuring pass. The popup must be closed on entry, because the click goes to the
  // trigger and the test expects it open afterwards.
  void open() {
    step();
    k.h.click_at(last.rect.center());
    step();
    step();  // past the popup's measuring pass
    ASSERT_TRUE(k.h.ctx().is_popup_open(kPopup));
  }
  // Empty as long as no cursor has been stored for this popup, so a caller that dereferences it
  // must have pressed a cursor key first.
  std::optional<OptionCursor> cursor() {
    return state::read<OptionCursor>(k.h.ctx(), key_child(kPopup, keys::kOptionCursor));
  }
  std::string shown_label() {
    const ui::AccessNode* n = k.h.access_node(kControl);
    return n && n->label ? *n->label : std::string("<none>");
  }
};

// With 10 options an index of 12 shows the last one, "Option 9", while with none there is nothing
// to clamp to. The clamping is for display only and the caller's index keeps its value.
TEST(Select, ShowsTheIndexClampedAndThePlaceholderForNoOptions) {
  struct Case {
    std::size_t options, index;
    std::string label;
  } cases[] = {{10, 3, "Option 3"}, {10, 12, "Option 9"}, {0, 4, "Select…"}};
  for (const Case& c : cases) {
    SelectRun r;
    r.k.h.ctx().enable_accessibility(true);
    r.opts = options(c.options);
    r.index = c.index;
    r.step();
    r.step();
    EXPECT_EQ(r.shown_label(), c.label);
    EXPECT_EQ(r.index, c.index);  // written only when the user picks
    EXPECT_FALSE(r.last.changed);
  }
}

TEST(Select, AnOptionalSelectionBeyondTheOptionsShowsThePlaceholder) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  const auto opts = options(3);
  // The optional form does not clamp: 5 with three options counts as no choice and shows the
  // placeholder, where show_index would show the last option.
  std::optional<std::size_t> selection = 5;
  k.step([&](ui::Ui& ui) { Select("lang").placeholder("Pick one").show(ui, selection, opts); });
  k.step([&](ui::Ui& ui) { Select("lang").placeholder("Pick one").show(ui, selection, opts); });
  EXPECT_EQ(k.h.access_node(ui::Id::from("root").with("lang"))->label, "Pick one");
  EXPECT_EQ(selection, 5u);
}

// A trigger is at least 72 points wide, even in a column of 40, which it then overflows. A
// min_width that is not finite is ignored, so the default of 180 holds.
TEST(Select, TriggerWidthAndPopupWidth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::optional<float> min_width;
    float column;
    float trigger;
  } cases[] = {
      {"default", std::nullopt, 400, 180},       {"min_width 50", 50, 400, 72},
      {"NaN keeps 180", nan, 400, 180},          {"infinity keeps 180", inf, 400, 180},
      {"180 available", std::nullopt, 180, 180}, {"40 available", std::nullopt, 40, 72},
  };
  for (const Case& c : cases) {
    Select s("lang");
    if (c.min_width) s.min_width(*c.min_width);
    KitHarness k;
    std::size_t index = 0;
    const auto opts = options(3);
    ui::Response r;
    k.step([&](ui::Ui& ui) {
      ui::Ui col = ui.child(ui::Rect{{0, 0}, {c.column, 300}}, ui::Layout::top_down());
      r = s.show_index(col, index, opts);
    });
    EXPECT_FLOAT_EQ(r.rect.width(), c.trigger) << c.what;
  }
  // With 180 points available the popup is 220 wide.
  SelectRun r;
  r.column = 180;
  r.open();
  // The size is known only after the popup's measuring pass, which open() has already run.
  const auto area = r.k.h.ctx().memory().read<ui::AreaState>(kPopup);
  ASSERT_TRUE(area && area->size);
  EXPECT_FLOAT_EQ(area->size->x, 220.0f);
}

// The popup takes the larger of the rooms above and below the trigger, less 18 points: 100 - 18 =
// 82. A query field takes 42 more, leaving 40. With 40 points of room the result would be 22, so
// the minimum of 28 applies; with 276 below, 258 is cut to the requested 200. The width stays 24
// points under the screen's 400, hence 376.
TEST(Select, PopupLimitsFollowTheRoomAndTheQuery) {
  const ui::Rect screen{{0, 0}, {400, 300}};
  struct Case {
    const char* what;
    ui::Rect trigger;
    bool query;
    float max_height, width;
    float expected_height, expected_width;
  } cases[] = {
      {"100 on both sides, no query", {{0, 100}, {100, 200}}, false, 340, 220, 82, 220},
      {"100 on both sides, query", {{0, 100}, {100, 200}}, true, 340, 220, 40, 220},
      {"100 above", {{0, 100}, {100, 280}}, false, 340, 220, 82, 220},
      {"40 of room", {{0, 40}, {100, 260}}, false, 340, 220, 28, 220},
      {"lots of room, capped", {{0, 0}, {100, 24}}, false, 200, 220, 200, 220},
      {"narrow screen", {{0, 0}, {100, 24}}, false, 340, 500, 258, 376},
  };
  for (const Case& c : cases) {
    const SelectPopupLimits l =
        select_popup_limits(screen, c.trigger, c.width, c.max_height, c.query);
    EXPECT_FLOAT_EQ(l.max_height, c.expected_height) << c.what;
    EXPECT_FLOAT_EQ(l.width, c.expected_width) << c.what;
  }
  // The setter has the same 28-point minimum, and NaN falls back to it too, so the limit is always
  // a usable number.
  EXPECT_EQ(Select("x").max_popup_height(10).popup_max_height(), 28.0f);
  EXPECT_EQ(
      Select("x").max_popup_height(std::numeric_limits<float>::quiet_NaN()).popup_max_height(),
      28.0f);
  EXPECT_EQ(Select("x").max_popup_height(100).popup_max_height(), 100.0f);
}

TEST(Select, EnterOrSpaceOpensAndClosesTheFocusedTrigger) {
  for (ui::Key key : {ui::Key::enter, ui::Key::space}) {
    // The run leaves keyboard off, so the second press acts on the trigger: it closes the popup
    // and picks nothing. With keyboard on, Enter picks the option under the cursor instead.
    SelectRun r;
    r.step();
    r.k.h.ctx().request_focus(kControl);
    r.step();
    r.k.h.key_press(key);
    r.step();
    EXPECT_TRUE(r.k.h.ctx().is_popup_open(kPopup));
    r.step();
    r.k.h.key_press(key);
    r.step();
    EXPECT_FALSE(r.k.h.ctx().is_popup_open(kPopup));
    EXPECT_EQ(r.index, 0u);
  }
}

TEST(Select, KeyboardCursorWrapsAndEnterPicks) {
  std::vector<SelectOption> opts = options(4);
  opts[3].enabled = false;  // the last enabled option is 2
  // The options the popup would list, as indices into opts. Nothing is filtered here, so positions
  // and indices agree.
  std::vector<std::size_t> all{0, 1, 2, 3};
  struct Case {
    const char* what;
    std::optional<std::size_t> from;
    ui::Key key;
    std::size_t to;
    bool activate;
  } cases[] = {
      {"ArrowUp from nothing: the last enabled", std::nullopt, ui::Key::arrow_up, 2, false},
      {"ArrowDown from nothing: the first", std::nullopt, ui::Key::arrow_down, 0, false},
      {"ArrowDown from the last enabled wraps", 2, ui::Key::arrow_down, 0, false},
      {"ArrowUp from the first wraps", 0, ui::Key::arrow_up, 2, false},
      {"Enter from nothing: the first", std::nullopt, ui::Key::enter, 0, true},
      {"Enter keeps the cursor", 1, ui::Key::enter, 1, true},
  };
  for (const Case& c : cases) {
    KitHarness k;
    OptionCursor cursor;
    // Without a starting index the cursor stays inactive, which is the "from nothing" case.
    if (c.from) cursor = {true, *c.from, false};
    CursorStep step;
    k.h.key_press(c.key);
    k.step([&](ui::Ui& ui) { step = step_option_cursor(ui.ctx(), all, opts, cursor); });
    EXPECT_TRUE(cursor.active) << c.what;
    EXPECT_EQ(cursor.index, c.to) << c.what;
    EXPECT_EQ(step.activate, c.activate) << c.what;
    // A key either moves the cursor or activates, never both. Enter from nothing puts the cursor
    // on option 0 and still counts as an activation, not a move.
    EXPECT_EQ(step.moved, !c.activate) << c.what;
  }
  // Nothing enabled: no key is used.
  for (auto& o : opts) o.enabled = false;
  KitHarness k;
  OptionCursor cursor;
  bool left = false;
  k.h.key_press(ui::Key::arrow_down);
  k.step([&](ui::Ui& ui) {
    const CursorStep s = step_option_cursor(ui.ctx(), all, opts, cursor);
    EXPECT_FALSE(s.moved || s.activate);
    // Read after the step in the same pass: the arrow key is still there, so other widgets can act
    // on it when the list has nothing to step to.
    left = ui.ctx().input().key_pressed(ui::Key::arrow_down);
  });
  EXPECT_TRUE(left);
  EXPECT_FALSE(cursor.active);
}

TEST(Select, EnterInTheOpenPopupPicksAndClickingTheChosenRowChangesNothing) {
  SelectRun r;
  r.keyboard = true;
  r.index = 4;
  r.open();
  r.k.h.key_press(ui::Key::arrow_up);  // from no cursor: the last option
  r.step();
  EXPECT_EQ(r.cursor()->index, 9u);
  r.k.h.key_press(ui::Key::enter);
  r.step();
  EXPECT_EQ(r.index, 9u);
  EXPECT_TRUE(r.last.changed);
  // The change is reported in the pass of the key; the popup is checked one pass later.
  r.step();
  EXPECT_FALSE(r.k.h.ctx().is_popup_open(kPopup));

  r.open();
  const auto row = r.k.h.widget(option_row_id(kPopup, 9));
  ASSERT_TRUE(row);
  r.k.h.click_at(row->rect.center());
  r.step();
  // Picking the row that is already chosen closes the popup like any other pick, but reports no
  // change, so callers do not react to a value they already have.
  EXPECT_FALSE(r.last.changed);
  EXPECT_EQ(r.index, 9u);
  r.step();
  EXPECT_FALSE(r.k.h.ctx().is_popup_open(kPopup));
}

TEST(Select, QueryFiltersTheRowsAndOpeningClearsIt) {
  SelectRun r;
  r.with_query = true;
  // None of the options contains this text, so a query kept from an earlier use would leave the
  // list empty on opening.
  r.query = "stale";
  r.opts = {{std::nullopt, "English"}, {std::nullopt, "Deutsch"}, {std::nullopt, "Español"}};
  r.open();
  EXPECT_EQ(r.query, "");
  // The search input has the focus as soon as the popup is open, which is why the typed text below
  // needs no click first.
  EXPECT_EQ(r.k.h.focused(), ui::Id(kPopup).with("search").with("input"));
  // Trimmed and without regard to case this is "sch", which only "Deutsch" contains. The "zz"
  // typed later is added to it, and then no option matches.
  r.k.h.type_text(" SCH");  // case and surrounding space do not matter
  r.step();
  r.step();
  EXPECT_FALSE(r.k.h.widget(option_row_id(kPopup, 0)).has_value());
  EXPECT_TRUE(r.k.h.widget(option_row_id(kPopup, 1)).has_value());
  EXPECT_FALSE(r.k.h.widget(option_row_id(kPopup, 2)).has_value());
  r.k.h.type_text("zz");
  r.step();
  r.step();
  bool empty_text = false;
  for (const ui::TextShape& t : r.k.shapes_of<ui::TextShape>())
    empty_text |= t.galley->text == "No matching options";
  EXPECT_TRUE(empty_text);
}

}  // namespace
}  // namespace ostrel

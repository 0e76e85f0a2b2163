// The search field: its width and the room of magnifier, clear button and shortcut
// caps; Escape (clear, then give focus up, never during a composition); the undoable
// clear; the clear button.

#include "ostrel/components/search_field.h"

#include <gtest/gtest.h>

#include <string>

#include "support/kit_harness.h"
#include "ui/text_edit.h"

namespace ostrel {
namespace {

using testing::KitHarness;

const ui::Id kField = ui::Id::from("root").with("find");

// One search field with the state that outlives a pass. The SearchField itself is rebuilt on every
// step, so the text, the sizes and the last response have to be kept here.
struct FieldRun {
  KitHarness k;
  std::string text;
  float width = 200.0f;
  float column = 400.0f;
  std::string hint;
  SearchResponse last;
  ui::Rect used;  // what the field took

  // Runs one pass. The scope is wrapped around show so that its rect gives the room the field took
  // from the column, which the width cases compare with the editor's own rect.
  void step() {
    k.step([&](ui::Ui& ui) {
      ui::Ui col = ui.child(ui::Rect{{0, 0}, {column, 300}}, ui::Layout::top_down());
      SearchField f("find", text);
      f.label("Find").clear_label("Clear").width(width);
      if (!hint.empty()) f.shortcut_hint(hint);
      used = col.scope([&](ui::Ui& in) { last = f.id(kField).show(in); }).rect;
    });
  }
  // The first step lays the field out, since a click needs the editor's rect from an earlier pass;
  // the second one handles the click. A failed ASSERT leaves only this helper, and the calling
  // test runs on.
  void focus() {
    step();
    k.h.click_at(k.h.widget(search_input_id(kField))->rect.center());
    step();
    ASSERT_EQ(k.h.focused(), search_input_id(kField));
  }
  // Finds the caps by their exact text, so a hint must differ from the other text on show, such as
  // the value typed into the field.
  bool hint_drawn() {
    for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
      if (t.galley->text == hint) return true;
    return false;
  }
};

// The column caps the preferred width and 72 is the least asked of a column that has the room.
// Preferred 500 in 300 gives a 300-point field: 28 points for the magnifier and 8 at the right
// leave 264 for the editor.
TEST(SearchField, WidthAndRoomOfMagnifierClearButtonAndCaps) {
  struct Case {
    const char* what;
    float width, column;
    std::string text;
    float field_w;
    float text_left;  // of the editor, from the field's left edge
    bool clear;
    // In the 72-point case the full 28 points would leave 72 - 28 - 28 = 16 to edit, so the
    // reserve shrinks to 20 and the editor keeps 24.
    float right_reserve;
  } cases[] = {
      {"preferred 500 in 300", 500, 300, "", 300, 28, false, 8},
      {"preferred 500 in 40", 500, 40, "", 40, 4, false, 8},
      {"preferred 50: at least 72, 24 left to edit", 50, 400, "abc", 72, 28, true, 20},
      {"50 wide with text: no clear button, no magnifier", 50, 50, "abc", 50, 4, false, 8},
      {"200 with text", 200, 400, "abc", 200, 28, true, 28},
  };
  for (const Case& c : cases) {
    FieldRun r;
    r.width = c.width;
    r.column = c.column;
    r.text = c.text;
    r.step();
    const auto editor = r.k.h.widget(search_input_id(kField));
    ASSERT_TRUE(editor) << c.what;
    const ui::Rect field = r.used;
    EXPECT_FLOAT_EQ(field.width(), c.field_w) << c.what;
    EXPECT_FLOAT_EQ(editor->rect.min.x - field.min.x, c.text_left) << c.what;
    EXPECT_EQ(r.k.h.widget(kField.with("clear")).has_value(), c.clear) << c.what;
    // The clear button's 28 points, else 8 (no hint here).
    EXPECT_FLOAT_EQ(field.max.x - editor->rect.max.x, c.right_reserve) << c.what;
  }
}

TEST(SearchField, EscapeClearsThenGivesFocusUpAndUndoRestores) {
  FieldRun r;
  r.text = "kick";
  r.focus();
  r.k.h.key_press(ui::Key::escape);
  r.step();
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(r.last.cleared);
  EXPECT_TRUE(r.last.response.changed);
  // A further pass without input: the cleared flag lasts for one pass only, and the focus must
  // still be in the editor for undo to reach it.
  r.step();
  EXPECT_EQ(r.k.h.focused(), search_input_id(kField));
  EXPECT_FALSE(r.last.cleared);
  // Undo in the editor brings the text back.
  r.k.h.key_press(ui::Key::z, ui::Modifiers::command_only());
  r.step();
  EXPECT_EQ(r.text, "kick");
  // Select all and cut empty the field through the editor itself, so the next Escape meets an
  // empty field that still has the focus.
  r.k.h.key_press(ui::Key::a, ui::Modifiers::command_only());
  r.k.h.push(ui::Event::of(ui::EventKind::cut));
  r.step();
  ASSERT_EQ(r.text, "");
  // Escape in an empty field gives focus up.
  r.k.h.key_press(ui::Key::escape);
  r.step();
  // The focus is checked one pass after the key was handled, which leaves room for a change that
  // lands in the next pass.
  r.step();
  EXPECT_FALSE(r.k.h.focused().has_value());
  EXPECT_FALSE(r.last.cleared);
}

TEST(SearchField, EscapeDuringACompositionNeitherClearsNorDropsFocus) {
  FieldRun r;
  r.text = "so";
  r.focus();
  ui::Event pre = ui::Event::of(ui::EventKind::ime_preedit);
  pre.text = "ka";
  // No commit follows the preedit, so the composition is still open when Escape arrives. The
  // preedit text is not part of the value, which stays "so" throughout.
  r.k.h.push(pre);
  r.step();
  r.k.h.key_press(ui::Key::escape);  // the input method's own Escape
  r.step();
  r.step();
  EXPECT_EQ(r.text, "so");
  EXPECT_FALSE(r.last.cleared);
  EXPECT_EQ(r.k.h.focused(), search_input_id(kField));
}

// The field never had the focus before the click, so this also shows that the clear button hands
// the focus to the editor instead of keeping it.
TEST(SearchField, ClearButtonEmptiesUndoablyAndKeepsFocusInTheField) {
  FieldRun r;
  r.text = "snare";
  r.step();
  const auto button = r.k.h.widget(kField.with("clear"));
  ASSERT_TRUE(button);
  r.k.h.click_at(button->rect.center());
  r.step();
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(r.last.cleared);
  EXPECT_TRUE(r.last.response.changed);
  r.step();
  EXPECT_EQ(r.k.h.focused(), search_input_id(kField));
  // Reads the editor's stored state under the id derived from the input. can_undo holds only if
  // the clear was entered in that editor's history; emptying the string alone would leave nothing
  // to undo.
  const auto edit =
      r.k.h.ctx().memory().read<ui::TextEdit>(ui::text_edit_state_id(search_input_id(kField)));
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->can_undo());
}

// Each row without caps differs from the idle row in one condition: focus, text or width. At 95
// points the field is one short of the 96 the caps need.
TEST(SearchField, ShortcutCapsOnlyWhileIdleEmptyAndWide) {
  struct Case {
    const char* what;
    float width;
    std::string text;
    bool focused;
    bool drawn;
  } cases[] = {
      {"idle", 200, "", false, true},
      {"focused", 200, "", true, false},
      {"holding text", 200, "x", false, false},
      {"under 96", 95, "", false, false},
  };
  for (const Case& c : cases) {
    FieldRun r;
    r.hint = "K";
    r.width = c.width;
    r.text = c.text;
    if (c.focused) {
      r.focus();
    } else {
      r.step();
    }
    r.step();
    EXPECT_EQ(r.hint_drawn(), c.drawn) << c.what;
  }
}

}  // namespace
}  // namespace ostrel

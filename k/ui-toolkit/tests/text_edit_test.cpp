/*
 * Checks text editing at two levels: TextEdit objects fed with lists of events, and fields built
 * in a Ui that a Harness runs frame by frame. Cursor and selection positions are byte offsets into
 * UTF-8, so the expected numbers count bytes, not letters. In the field tests the string belongs
 * to the test, while the editing state is read from the context's memory under an id derived from
 * the field's. Input given to the harness takes effect in the next step, so checks follow the step
 * that consumed it.
 */
#include "ui/text_edit.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/harness.h"
#include "ui/text_engine.h"
#include "ui/widgets.h"

namespace ui {
namespace {

Event key(Key k, Modifiers m = {}) {
  return Event::key_event(k, true, m);
}
Event ime(EventKind kind, std::string text) {
  Event e = Event::of(kind);
  e.text = std::move(text);
  return e;
}

TEST(TextEdit, CursorStepsOverGraphemesNotCodePoints) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x81a" would be
  // read as one escape.
  TextEdit t(
      "e\xCC\x81"
      "a");  // e + combining acute, a
  t.move_home(false);
  t.move_right(false, false);
  EXPECT_EQ(t.cursor(), 3u);
  t.move_right(false, false);
  EXPECT_EQ(t.cursor(), 4u);
  // The first backspace takes "a" (4 to 3), the second the letter with its accent (3 to 0), so no
  // bare "e" is left.
  t.backspace(false);
  t.backspace(false);
  EXPECT_EQ(t.text(), "");
  t.set_text(
      "x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
      "y");  // thumbs up with skin tone
  // The text is 1 + 8 + 1 = 10 bytes. Two steps left end at 1 only when they start at 10 (10, 9,
  // 1), so set_text must leave the cursor at the end.
  t.move_left(false, false);
  t.move_left(false, false);
  EXPECT_EQ(t.cursor(), 1u);
  t.set_cursor(3, false);  // inside the emoji: snapped to its start
  EXPECT_EQ(t.cursor(), 1u);
}

TEST(TextEdit, WordJumpsSelectionAndDeletion) {
  TextEdit t("hello big world");
  const Modifiers ctrl = Modifiers::command_only();
  Modifiers ctrl_shift = ctrl;
  ctrl_shift.shift = true;
  // A jump to the right stops at the end of a word, 5, not at the start of the next one. The
  // following jump therefore selects " big" with its leading space.
  t.apply(std::vector<Event>{key(Key::home), key(Key::arrow_right, ctrl)});
  EXPECT_EQ(t.cursor(), 5u);
  t.apply(std::vector<Event>{key(Key::arrow_right, ctrl_shift)});
  EXPECT_EQ(t.selected_text(), " big");
  // A jump to the left stops at the start of a word: from 15 to 10, before "world".
  t.apply(std::vector<Event>{key(Key::end), key(Key::arrow_left, ctrl)});
  EXPECT_EQ(t.cursor(), 10u);
  // Deletes what a jump to the left would cross, bytes 6 to 10 ("big "), so a single space remains
  // between the words.
  t.apply(std::vector<Event>{key(Key::backspace, ctrl)});
  EXPECT_EQ(t.text(), "hello world");
  t.apply(std::vector<Event>{key(Key::a, ctrl), key(Key::delete_)});
  EXPECT_EQ(t.text(), "");
}

// A plain arrow with a selection collapses it to the side the arrow points to, whichever
// way the selection was made, and the next typed text lands there.
TEST(TextEdit, PlainArrowsCollapseASelectionToTheirSide) {
  struct Case {
    std::uint32_t anchor, cursor;  // "big" in "hello big world", either way round
    Key arrow;
    std::uint32_t caret;
    const char* typed;
  };
  const Case cases[] = {
      {6, 9, Key::arrow_left, 6, "hello Xbig world"},
      {9, 6, Key::arrow_left, 6, "hello Xbig world"},
      {6, 9, Key::arrow_right, 9, "hello bigX world"},
      {9, 6, Key::arrow_right, 9, "hello bigX world"},
  };
  for (const Case& c : cases) {
    TextEdit t("hello big world");
    t.set_cursor(c.anchor, false);
    // Passing true keeps the anchor set by the call above and moves only the cursor, which gives a
    // backward selection when the cursor is the smaller number.
    t.set_cursor(c.cursor, true);
    ASSERT_EQ(t.selected_text(), "big");
    t.apply(std::vector<Event>{key(c.arrow)});
    EXPECT_FALSE(t.has_selection()) << c.anchor << " " << c.cursor;
    EXPECT_EQ(t.cursor(), c.caret) << c.anchor << " " << c.cursor;
    t.apply(std::vector<Event>{Event::text_event("X")});
    EXPECT_EQ(t.text(), c.typed) << c.anchor << " " << c.cursor;
  }
}

TEST(TextEdit, ClipboardUndoAndRedo) {
  TextEdit t;
  const Modifiers ctrl = Modifiers::command_only();
  t.apply(std::vector<Event>{Event::text_event("one"), Event::text_event(" "),
                             Event::text_event("two")});
  EXPECT_EQ(t.text(), "one two");
  // The modifiers must make this a word jump that also selects, since the copy below yields
  // exactly "two".
  t.apply(std::vector<Event>{key(Key::arrow_left, Modifiers{false, true, true, false, true})});
  auto copied = t.apply(std::vector<Event>{Event::of(EventKind::copy)});
  EXPECT_EQ(copied.copied_text, "two");
  EXPECT_FALSE(copied.changed);
  auto cut = t.apply(std::vector<Event>{Event::of(EventKind::cut)});
  EXPECT_EQ(cut.copied_text, "two");
  EXPECT_EQ(t.text(), "one ");
  Event paste = Event::of(EventKind::paste);
  // The newline arrives in the text as a space, so a paste cannot add a line.
  paste.text = "2\nlines";
  EXPECT_TRUE(t.apply(std::vector<Event>{paste}).changed);
  EXPECT_EQ(t.text(), "one 2 lines");
  // Undo runs back through the paste and then the cut. The copy between them changed nothing and
  // takes no step, and the redo further down repeats only the cut.
  t.apply(std::vector<Event>{key(Key::z, ctrl)});
  EXPECT_EQ(t.text(), "one ");
  t.apply(std::vector<Event>{key(Key::z, ctrl)});
  EXPECT_EQ(t.text(), "one two");
  t.apply(std::vector<Event>{key(Key::y, ctrl)});
  EXPECT_EQ(t.text(), "one ");
  // Undoes until nothing is left. How many steps the three typed pieces make is left open; only
  // the empty start and a possible redo are checked.
  while (t.undo()) {
  }
  EXPECT_EQ(t.text(), "");
  EXPECT_TRUE(t.can_redo());
}

TEST(TextEdit, PreeditIsShownInPlaceAndCommitReplacesIt) {
  TextEdit t("ab");
  t.set_cursor(1, false);
  t.apply(std::vector<Event>{Event::of(EventKind::ime_enabled), ime(EventKind::ime_preedit, "ni")});
  EXPECT_EQ(t.text(), "ab");
  EXPECT_EQ(t.display_text(), "anib");
  // The two bytes of "ni" are shown from the cursor at 1, hence 1 to 3, while text() stays "ab"
  // until the commit.
  EXPECT_EQ(t.preedit_range(), (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  EXPECT_EQ(t.display_cursor(), 3u);
  // Keys go to the input method while it composes.
  t.apply(std::vector<Event>{key(Key::backspace), ime(EventKind::ime_preedit, "nih")});
  // Had the backspace reached the text, the "a" would be gone. The new preedit also replaces "ni"
  // rather than being added to it.
  EXPECT_EQ(t.display_text(), "anihb");
  auto r = t.apply(std::vector<Event>{ime(EventKind::ime_commit, "你好")});
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(t.text(), "a你好b");
  EXPECT_EQ(t.display_text(), t.text());
  // Each of the two characters has three bytes: 1 + 6 = 7.
  EXPECT_EQ(t.cursor(), 7u);
}

TEST(TextEditField, EditsTextAndShowsPreeditThroughTheEngine) {
  Harness h;
  h.ctx().set_text_layouter(std::make_shared<TextEngine>());
  std::string text = "hi";
  Id field;
  auto build = [&](Ui& ui) { field = text_edit_singleline(ui, text).id; };
  h.step(build);
  // The click needs the rectangle from the first frame, and the frame after it gives the field the
  // focus that key presses depend on.
  h.click_at(h.widget(field)->rect.center());
  h.step(build);
  ASSERT_EQ(h.focused(), field);
  h.key_press(Key::end);
  h.type_text("!");
  h.step(build);
  EXPECT_EQ(text, "hi!");
  ASSERT_TRUE(h.output().platform.ime_rect.has_value());
  const float typed_x = h.output().platform.ime_rect->min.x;
  h.push(ime(EventKind::ime_preedit, "zh"));
  const FrameOutput& out = h.step(build);
  EXPECT_EQ(text, "hi!");
  ASSERT_TRUE(out.platform.ime_rect.has_value());
  // The field shows the composition where the cursor stood, wider by its glyphs.
  auto state = h.ctx().memory().read<TextEdit>(field.with("text-edit"));
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->display_text(), "hi!zh");
  // The reported rectangle follows the displayed cursor, so it moves right by the width of "zh"
  // although the string has not changed.
  EXPECT_GT(out.platform.ime_rect->min.x, typed_x + 8.0f);
  h.push(ime(EventKind::ime_commit, "中"));
  h.step(build);
  EXPECT_EQ(text, "hi!中");
  h.set_modifiers(Modifiers::command_only());
  h.key_press(Key::a, Modifiers::command_only());
  // Queued behind the select-all key, so within the same frame the copy already finds the whole
  // text selected.
  h.push(Event::of(EventKind::copy));
  EXPECT_EQ(h.step(build).platform.copied_text, "hi!中");
}

TEST(TextEditField, PointerSelectsByDragWordAndLine) {
  Harness h;
  auto engine = std::make_shared<TextEngine>();
  h.ctx().set_text_layouter(engine);
  std::string text = "alpha beta gamma";
  Response field;
  auto build = [&](Ui& ui) { field = text_edit_singleline(ui, text, 300.0f); };
  h.step(build);
  auto selection = [&] {
    // The optional is dereferenced unchecked, so call this only after a frame has built the field.
    return h.ctx().memory().read<TextEdit>(field.id.with("text-edit"))->selection();
  };
  // Where byte b of the text stands in the field (its text starts after the padding).
  const GalleyPtr g = engine->layout(text, FontId{14.0f, "proportional"},
                                     h.ctx().style()->visuals.widgets.inactive.fg_stroke.color,
                                     std::numeric_limits<float>::infinity());
  const Vec2 pad = h.ctx().style()->spacing.button_padding;
  // Adds the field's corner and padding to an offset in the separate galley g. This matches the
  // letters on screen only while g uses the field's font size and no wrapping.
  auto at = [&](std::uint32_t b) {
    return Vec2{field.rect.min.x + pad.x + g->cursor_rect(b).min.x, field.rect.center().y};
  };
  using Sel = std::pair<std::uint32_t, std::uint32_t>;
  // A drag from the start to past the end selects all of it.
  h.move_to(at(0) + Vec2{1, 0});
  // Press, move and release each get a frame of their own, so the field sees a drag and not a
  // click.
  h.press();
  h.step(build);
  h.move_to({field.rect.max.x - 2, field.rect.center().y});
  h.step(build);
  h.release();
  h.step(build);
  EXPECT_EQ(selection(), (Sel{0, 16}));
  EXPECT_EQ(h.focused(), field.id);
  // A click places the cursor; a second selects the word under the pointer ("beta"), a
  // third the whole line.
  const Vec2 in_beta = (at(7) + at(8)) * 0.5f;
  // Moves the clock on so that the clicks below start a new count instead of continuing from the
  // press before.
  h.advance(1.0);
  // The pointer stays inside "beta" (bytes 6 to 10) and the clock is not advanced here, so the
  // clicks count as one, two and three.
  for (Sel expected : {Sel{7, 7}, Sel{6, 10}, Sel{0, 16}}) {
    h.click_at(in_beta);
    h.step(build);
    EXPECT_EQ(selection(), expected);
  }
  // Shift with a press extends the selection from where it stood.
  h.advance(1.0);
  h.click_at(at(2));
  h.step(build);
  h.advance(1.0);
  h.set_modifiers(Modifiers::shift_only());
  h.click_at(at(12));
  h.step(build);
  EXPECT_EQ(selection(), (Sel{2, 12}));
  EXPECT_EQ(text, "alpha beta gamma");
}

TEST(TextEdit, ClearIsOneUndoStep) {
  TextEdit t("query");
  t.set_cursor(2, false);
  t.clear();
  EXPECT_EQ(t.text(), "");
  EXPECT_EQ(t.cursor(), 0u);
  // A single undo must bring back the text and also the cursor at 2, where it stood before the
  // clear.
  ASSERT_TRUE(t.undo());
  EXPECT_EQ(t.text(), "query");
  EXPECT_EQ(t.cursor(), 2u);
}

// A masked field shows bullets, keeps its text from the clipboard and the
// accessibility tree, and still edits; Enter is reported while it has focus.
TEST(TextEditField, PasswordFieldNeverLetsItsTextOut) {
  Harness h;
  h.ctx().set_text_layouter(std::make_shared<TextEngine>());
  h.ctx().enable_accessibility(true);
  std::string text = "s3cr\xC3\xA9t";  // é is two bytes, one bullet
  TextEditOptions o;
  o.id = Id::from("secret");
  o.password = true;
  o.hint = "Password";
  TextEditOutput out;
  bool enter_left = false;  // the field leaves Enter to the widgets after it
  auto build = [&](Ui& ui) {
    out = text_edit(ui, text, o);
    enter_left = ui.ctx().input().key_pressed(Key::enter);
  };
  h.step(build);
  h.click_at(h.widget(*o.id)->rect.center());
  h.step(build);
  ASSERT_EQ(h.focused(), *o.id);
  h.key_press(Key::a, Modifiers::command_only());
  h.push(Event::of(EventKind::copy));
  // With everything selected, a cut that merely withheld the clipboard text would still erase the
  // string. The field has to ignore the cut altogether, which the unchanged text shows.
  h.push(Event::of(EventKind::cut));
  const FrameOutput& f = h.step(build);
  EXPECT_FALSE(f.platform.copied_text.has_value());
  EXPECT_EQ(text, "s3cr\xC3\xA9t");
  const AccessNode* node = h.access_node(*o.id);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->value.has_value());
  EXPECT_EQ(node->hint, "Password");
  EXPECT_FALSE(out.enter_pressed);
  // The selection made by the select-all key still stands, so the typed letter replaces the whole
  // text and "x" alone remains.
  h.type_text("x");
  h.key_press(Key::enter);
  h.step(build);
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(out.enter_pressed);
  EXPECT_TRUE(enter_left);
  // Without masking the same field reports its text.
  o.password = false;
  // The build lambda captures the options by reference, so the change shows from this frame on
  // under the same id.
  h.step(build);
  EXPECT_EQ(h.access_node(*o.id)->value, "x");
}

TEST(TextEditField, LongTextScrollsToKeepTheCursorInView) {
  Harness h;
  h.ctx().set_text_layouter(std::make_shared<TextEngine>());
  // 200 wide letters are far more than 120 points can hold, so without scrolling the cursor at the
  // end would lie outside the field.
  std::string text(200, 'w');
  Response field;
  auto build = [&](Ui& ui) { field = text_edit_singleline(ui, text, 120.0f); };
  h.step(build);
  h.click_at(h.widget(field.id)->rect.center());
  h.step(build);
  h.key_press(Key::end);
  const FrameOutput& out = h.step(build);
  ASSERT_TRUE(out.platform.ime_rect.has_value());
  EXPECT_LE(out.platform.ime_rect->min.x, field.rect.max.x);
  EXPECT_GE(out.platform.ime_rect->min.x, field.rect.min.x);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

TEST(TextEditFocus, ContextTellsWhenATextInputHasTheFocus) {
  Harness h;
  std::string text = "Bass";
  Rect field;
  Rect other;
  // Each frame stores both rectangles anew, and the clicks below aim at their centres. Clicking
  // the button must take the focus away from the field.
  const auto frame = [&](Ui& ui) {
    field = text_edit_singleline(ui, text).rect;
    other = button(ui, "Play").rect;
  };
  h.step(frame);
  EXPECT_FALSE(h.ctx().text_input_focused());
  h.click_at(field.center());
  h.run_frames(2, frame);
  EXPECT_TRUE(h.ctx().text_input_focused());
  h.click_at(other.center());
  h.run_frames(2, frame);
  EXPECT_FALSE(h.ctx().text_input_focused());
}

}  // namespace
}  // namespace ui

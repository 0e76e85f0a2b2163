// The text field: its width rules, the editable area between icon, prefix, suffix and
// the eye button, the reveal toggle, the message row, and that a masked secret never
// leaves the field (display, clipboard, accessibility).

#include "ostrel/components/text_field.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;

struct Shown {
  TextFieldResponse field;
  ui::Rect used;  // what the field took (box and message row)
};

// Shows the field in a column `column` points wide (unbounded when infinite).
Shown show_in_column(KitHarness& k, const TextField& field, float column, bool enabled = true) {
  Shown s;
  k.step([&](ui::Ui& ui) {
    ui::Ui col = ui.child(ui::Rect{{10, 10}, {10 + column, 290}}, ui::Layout::top_down(), "col");
    if (!enabled) col.disable();
    s.used = col.scope([&](ui::Ui& in) { s.field = field.show(in); }).rect;
  });
  return s;
}

TEST(TextField, WidthFollowsTheRequestWithinTheRoom) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::optional<float> request;
    float column;
    float width;
  } cases[] = {
      {"default", std::nullopt, 300, 260},
      {"at least 64", 10, 300, 64},
      {"negative leaves the default", -1, 300, 260},
      {"NaN leaves the default", nan, 300, 260},
      {"no wider than the column", std::nullopt, 40, 40},
      {"a column under 24 still gives 24", std::nullopt, 10, 24},
  };
  for (const Case& c : cases) {
    KitHarness k;
    std::string text;
    TextField f(1, text);
    if (c.request) f.desired_width(*c.request);
    EXPECT_FLOAT_EQ(show_in_column(k, f, c.column).used.width(), c.width) << c.what;
  }
}

// The editable area: 10 in from the left (26 with an icon), the prefix before it, at
// least 24 wide, and room at the right for the suffix, the eye or the success mark.
TEST(TextField, EditableAreaLeavesRoomForAffixesEyeAndMark) {
  struct Case {
    const char* what;
    bool secret;
    Icon icon;
    std::string prefix;
    FieldMessage message;
    float left, right;  // of the editable area, from the box's left edge
  } cases[] = {
      {"plain", false, Icon::None, "", FieldMessage::None, 10, 250},
      {"icon", false, Icon::Search, "", FieldMessage::None, 26, 234},
      {"prefix of 4 characters (24 + 3)", false, Icon::None, "http", FieldMessage::None, 37, 250},
      {"secret: the eye's room", true, Icon::None, "", FieldMessage::None, 10, 226},
      {"success mark", false, Icon::None, "", FieldMessage::Success, 10, 232},
      {"very long prefix", false, Icon::None, std::string(100, 'p'), FieldMessage::None, 236, 260},
  };
  for (const Case& c : cases) {
    KitHarness k;
    std::string text;
    TextField f(1, text);
    f.secret(c.secret).icon(c.icon).message(c.message);
    if (!c.prefix.empty()) f.prefix(c.prefix);
    const Shown s = show_in_column(k, f, 300);
    const auto editor = k.h.widget(s.field.id.with(kFieldTextSalt));
    ASSERT_TRUE(editor) << c.what;
    EXPECT_FLOAT_EQ(editor->rect.min.x - s.used.min.x, c.left) << c.what;
    EXPECT_FLOAT_EQ(editor->rect.max.x - s.used.min.x, c.right) << c.what;
    EXPECT_GE(editor->rect.width(), 24.0f) << c.what;
    EXPECT_EQ(k.h.widget(s.field.id.with("eye")).has_value(), c.secret) << c.what;
  }
}

TEST(TextField, EyeRevealsOnlyInAnEnabledUi) {
  for (bool enabled : {true, false}) {
    KitHarness k;
    std::string text = "hunter2";
    TextField f(7, text);
    f.secret(true);
    Shown s = show_in_column(k, f, 300, enabled);
    const auto eye = k.h.widget(s.field.id.with("eye"));
    ASSERT_TRUE(eye);
    k.h.click_at(eye->rect.center());
    s = show_in_column(k, f, 300, enabled);
    const bool revealed =
        state::read_or<bool>(k.h.ctx(), key_child(s.field.id, keys::kRevealSecret), false);
    EXPECT_EQ(revealed, enabled);
    EXPECT_EQ(text, "hunter2");
  }
}

TEST(TextField, MessageRowOnlyForWarningsAndErrorsWithText) {
  struct Case {
    FieldMessage state;
    std::string text;
    bool row;
  } cases[] = {
      {FieldMessage::Error, "Name taken", true}, {FieldMessage::Warning, "Long", true},
      {FieldMessage::Error, "", false},          {FieldMessage::Success, "Fine", false},
      {FieldMessage::None, "Unused", false},
  };
  for (const Case& c : cases) {
    KitHarness k;
    std::string text;
    TextField f(1, text);
    f.message(c.state, c.text);
    const Shown s = show_in_column(k, f, 300);
    EXPECT_EQ(s.used.height() > 24.0f, c.row) << c.text;
  }
}

// Everything a masked field could leak through: the painted text, copy and cut, and the
// accessibility node; revealing shows the text and its value again.
TEST(TextField, MaskedSecretNeverLeavesTheField) {
  KitHarness k;
  k.h.ctx().enable_accessibility(true);
  std::string text = "pa\xC3\x9F";  // three characters, four bytes
  TextField f(3, text);
  f.secret(true).label("Token").hint("Paste the token").message(FieldMessage::Error, "Expired");
  Shown s = show_in_column(k, f, 300);
  const ui::Id editor = s.field.id.with(kFieldTextSalt);
  k.h.click_at(k.h.widget(editor)->rect.center());
  show_in_column(k, f, 300);
  ASSERT_EQ(k.h.focused(), editor);
  k.h.key_press(ui::Key::a, ui::Modifiers::command_only());
  k.h.push(ui::Event::of(ui::EventKind::copy));
  k.h.push(ui::Event::of(ui::EventKind::cut));
  show_in_column(k, f, 300);
  EXPECT_FALSE(k.h.output().platform.copied_text.has_value());
  EXPECT_EQ(text, "pa\xC3\x9F");
  bool bullets = false;
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>()) {
    EXPECT_EQ(t.galley->text.find("pa"), std::string::npos);
    bullets |= t.galley->text == "\u2022\u2022\u2022";
  }
  EXPECT_TRUE(bullets);
  const ui::AccessNode* node = k.h.access_node(editor);
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->value.has_value());
  EXPECT_FALSE(node->previous_value.has_value());
  EXPECT_EQ(node->label, "Token");
  EXPECT_EQ(node->description, "Expired");
  EXPECT_TRUE(node->invalid);

  // Typing still works while masked; the eye shows the text.
  k.h.type_text("x");
  show_in_column(k, f, 300);
  EXPECT_EQ(text, "x");
  state::write(k.h.ctx(), key_child(s.field.id, keys::kRevealSecret), true);
  show_in_column(k, f, 300);
  EXPECT_EQ(k.h.access_node(editor)->value, "x");
}

TEST(TextField, ReportsEnterPressedWhileFocused) {
  KitHarness k;
  std::string text;
  TextField f(1, text);
  Shown s = show_in_column(k, f, 300);
  k.h.key_press(ui::Key::enter);
  s = show_in_column(k, f, 300);
  EXPECT_FALSE(s.field.enter_pressed);  // not focused
  k.h.click_at(k.h.widget(s.field.id.with(kFieldTextSalt))->rect.center());
  show_in_column(k, f, 300);
  k.h.key_press(ui::Key::enter);
  s = show_in_column(k, f, 300);
  EXPECT_TRUE(s.field.enter_pressed);
}

}  // namespace
}  // namespace ostrel

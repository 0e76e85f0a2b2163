// The kit's stepper over an f32: its buttons at the range ends, while typing with and
// without strict buttons, an overshooting step, Escape and the width floor; the
// labelled form without buttons.

#include "ostrel/components/value_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "support/kit_harness.h"
#include "ui/accessibility.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using testing::KitHarness;

// A 0..10 stepper over an f32 in a column `column` points wide.
struct Stepper {
  KitHarness k{{400.0f, 100.0f}};
  float value;
  bool strict = false;
  ValueFieldSize size = ValueFieldSize::Theme;
  float column = 300.0f;
  float width = 60.0f;
  std::optional<std::string> label;
  std::optional<std::string> text;
  ui::Response last;

  explicit Stepper(float start) : value(start) {
    k.h.ctx().enable_accessibility(true);
    step();
  }
  void step() {
    k.step([&](ui::Ui& ui) {
      ui::Ui col = ui.child(ui::Rect{{0, 0}, {column, 100}}, ui::Layout::top_down(), "col");
      ValueStepper32 s;
      s.id_source = "gain";
      s.value = &value;
      s.min = 0.0;
      s.max = 10.0;
      s.step = 3.0;
      s.width = width;
      s.label = label;
      s.text = text;
      s.value_text = "value text";
      s.decrease_tooltip = "down";
      s.increase_tooltip = "up";
      s.strict_buttons = strict;
      s.size = size;
      last = s.show(col);
    });
  }
  bool enabled(const char* label) { return k.h.access_node_by_label(label)->enabled; }
  void click(ui::Vec2 at) {
    k.h.click_at(at);
    step();
  }
  ui::Vec2 button(const char* label) { return k.h.access_node_by_label(label)->bounds.center(); }
};

TEST(ValueStepper32, ButtonsFollowTheEndsUnlessTyping) {
  for (const bool strict : {false, true}) {
    Stepper s(10.0f);
    s.strict = strict;
    s.step();
    EXPECT_TRUE(s.enabled("down"));
    EXPECT_FALSE(s.enabled("up"));
    s.click(s.last.rect.center());  // starts typing
    s.step();
    EXPECT_TRUE(s.enabled("down"));
    EXPECT_EQ(s.enabled("up"), !strict) << strict;
  }
}

TEST(ValueStepper32, OvershootLandsOnTheEnd) {
  Stepper s(8.5f);
  s.click(s.button("up"));
  EXPECT_EQ(s.value, 10.0f);
  EXPECT_TRUE(s.last.changed);
  s.step();
  s.click(s.button("up"));
  EXPECT_EQ(s.value, 10.0f);
  EXPECT_FALSE(s.last.changed);
  s.click(s.button("down"));
  EXPECT_EQ(s.value, 7.0f);
}

TEST(ValueStepper32, EscapeWhileTypingKeepsTheValue) {
  Stepper s(4.0f);
  s.click(s.last.rect.center());
  s.step();
  s.k.h.type_text("9");
  s.step();
  s.k.h.key_press(ui::Key::escape);
  s.step();
  s.step();
  EXPECT_EQ(s.value, 4.0f);
  EXPECT_EQ(s.k.texts_shown("4"), 1u);  // the value is shown again
}

TEST(ValueStepper32, ButtonFieldNeverNarrowerThan84) {
  const struct { float column, width; } cases[] = {{300.0f, 88.0f}, {80.0f, 84.0f}, {86.0f, 86.0f}};
  for (const auto& c : cases) {
    Stepper s(1.0f);
    s.column = c.column;
    s.step();
    EXPECT_EQ(s.last.rect.width(), c.width) << c.column;
  }
}

// A caller's text stands for the value in both forms; typing starts from the number.
TEST(ValueStepper32, TheCallersTextIsShownAndTypingStartsFromTheNumber) {
  for (const bool labelled : {false, true}) {
    Stepper s(7.0f);
    s.text = "Seven";
    if (labelled) s.label = "Gain";
    s.step();
    EXPECT_EQ(s.k.texts_shown("Seven"), 1u) << labelled;
    EXPECT_EQ(s.k.texts_shown("7"), 0u) << labelled;
    s.click(s.last.rect.center());
    s.step();
    EXPECT_EQ(s.k.texts_shown("7"), 1u) << labelled << ": the typed text";
  }
}

// What a caller fitting a text between the buttons is told is the value area drawn.
TEST(ValueStepper32, TheValueRoomIsTheAreaBetweenTheButtons) {
  for (const float width : {88.0f, 120.0f}) {
    Stepper s(1.0f);
    s.width = width;
    s.step();
    const ui::AccessNode* area = s.k.h.access_node_by_label("1");
    ASSERT_NE(area, nullptr) << width;
    EXPECT_EQ(area->bounds.width(), stepper_value_room(width)) << width;
    EXPECT_EQ(area->bounds.center().x, s.last.rect.center().x) << width;
  }
}

TEST(ValueStepper32, RowHeightBySize) {
  const struct {
    ValueFieldSize size;
    float height;
    float corner_radius;
  } cases[] = {{ValueFieldSize::Small, 24.0f, 4.0f},
               {ValueFieldSize::Medium, 28.0f, 4.0f},
               {ValueFieldSize::Large, 34.0f, 5.0f}};
  for (const auto& c : cases) {
    Stepper s(1.0f);
    s.size = c.size;
    s.step();
    EXPECT_EQ(s.last.rect.height(), c.height);
    EXPECT_EQ(value_field_metrics(c.size, false).corner_radius, c.corner_radius);
  }
  EXPECT_EQ(value_field_metrics(ValueFieldSize::Theme, true).row_height, 28.0f);
  EXPECT_EQ(value_field_metrics(ValueFieldSize::Theme, false).row_height, 24.0f);
}

TEST(ValueStepper32, LabelledFieldIsOneSliderWithoutButtons) {
  Stepper s(4.0f);
  s.label = "Gain";
  s.step();
  const ui::AccessNode* node = s.k.h.access_node_by_label("Gain");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, ui::Role::slider);
  EXPECT_EQ(node->value, "value text");
  EXPECT_EQ(node->numeric_value, 4.0);
  EXPECT_EQ(s.k.h.access_node_by_label("up"), nullptr);
  EXPECT_EQ(s.k.h.access_node_by_label("down"), nullptr);
}

TEST(ValueStepper32, LabelledFieldMayBeNarrowerThan84) {
  const struct {
    float column, wanted, width;
  } cases[] = {
      {300.0f, 60.0f, 60.0f}, {40.0f, 60.0f, 40.0f}, {300.0f, NAN, 300.0f}, {300.0f, 0.0f, 1.0f}};
  for (const auto& c : cases) {
    Stepper s(1.0f);
    s.label = "Gain";
    s.column = c.column;
    s.width = c.wanted;
    s.step();
    EXPECT_EQ(s.last.rect.width(), c.width) << c.column << " " << c.wanted;
  }
}

// The whole labelled box hands a click to the typed editor; Enter takes the number and
// Escape puts back the value of the frame it was pressed in.
TEST(ValueStepper32, LabelledFieldTypesAndCancels) {
  Stepper s(4.0f);
  s.label = "Gain";
  s.step();
  s.click({s.last.rect.min.x + 3.0f, s.last.rect.center().y});  // where a button would be
  s.step();
  s.k.h.key_press(ui::Key::backspace);  // the field starts with the value, "4"
  s.k.h.type_text("7");
  s.k.h.key_press(ui::Key::enter);
  s.step();
  EXPECT_EQ(s.value, 7.0f);
  EXPECT_TRUE(s.last.changed);
  s.click(s.last.rect.center());
  s.step();
  s.k.h.type_text("2");
  s.step();
  s.k.h.key_press(ui::Key::escape);
  s.step();
  s.step();
  EXPECT_EQ(s.value, 7.0f);
  EXPECT_EQ(s.k.texts_shown("7"), 1u);
}

}  // namespace
}  // namespace ostrel

// The kit's stepper over an f32: its buttons at the range ends, while typing with and
// without strict buttons, an overshooting step, Escape and the width floor.

#include "ostrel/components/value_stepper.h"

#include <gtest/gtest.h>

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
      s.width = 60.0f;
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

TEST(ValueStepper32, RowHeightBySize) {
  const struct {
    ValueFieldSize size;
    float height;
  } cases[] = {{ValueFieldSize::Small, 24.0f},
               {ValueFieldSize::Medium, 28.0f},
               {ValueFieldSize::Large, 34.0f}};
  for (const auto& c : cases) {
    Stepper s(1.0f);
    s.size = c.size;
    s.step();
    EXPECT_EQ(s.last.rect.height(), c.height);
  }
  EXPECT_EQ(value_field_metrics(ValueFieldSize::Theme, true).row_height, 28.0f);
  EXPECT_EQ(value_field_metrics(ValueFieldSize::Theme, false).row_height, 24.0f);
}

}  // namespace
}  // namespace ostrel

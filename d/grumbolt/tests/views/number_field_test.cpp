// The number field in scripted frames: the steps at and near the range's ends, typed
// text, Escape, the width rule and a range given the wrong way round.

#include "views/shell/number_field.h"

#include <gtest/gtest.h>

#include "bar_fixture.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::node_labelled;

struct FieldRun {
  StudioFrame f{{400.0f, 100.0f}};
  NumberField field;
  double value = 0.0;
  ui::Response response;
  const ui::FrameOutput* out = nullptr;
  float room = 300.0f;  // the width the field may take

  FieldRun(double v, double min, double max, double step) : value(v) {
    field.id_source = "gbt-test-field";
    field.min = min;
    field.max = max;
    field.step = step;
    field.value = &value;
  }
  void frame() {
    out = &f.step([&](ui::Ui& ui) {
      ui::Ui row = ui.child({{10, 10}, {10 + room, 60}}, ui::Layout::left_to_right(ui::Align::min));
      response = field.show(row);
    });
  }
  const ui::AccessNode* node(std::string_view label) { return node_labelled(*out, label); }
  void click(std::string_view label) {
    frame();
    const ui::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    const ui::Vec2 at = n->bounds.center();
    f.h.click_at(at);
    frame();
  }
  // Clicks the value area, types `text` and ends with `keys`, pressed in one frame.
  void type(std::string_view text, std::initializer_list<ui::Key> keys) {
    frame();
    f.h.click_at({10.0f + 44.0f, 22.0f});
    frame();
    frame();
    f.h.key_press(ui::Key::a, ui::Modifiers::command_only());
    f.h.type_text(std::string(text));
    frame();
    for (const ui::Key key : keys) f.h.key_press(key);
    frame();
    frame();
  }
};

TEST(NumberField, StepsStayInTheRange) {
  const struct {
    double value, min, max, step;
    const char* button;
    double want;
  } cases[] = {{24, 0, 24, 1, "Decrease value", 23},
               {30, 25, 12000, 20, "Decrease value", 25},
               {100, 1, 127, 4, "Increase value", 104},
               {125, 1, 127, 4, "Increase value", 127}};
  for (const auto& c : cases) {
    FieldRun r(c.value, c.min, c.max, c.step);
    r.click(c.button);
    EXPECT_EQ(r.value, c.want) << c.button << " " << c.value;
    EXPECT_TRUE(r.response.changed) << c.value;
  }
  // At its end a button senses nothing.
  FieldRun top(24, 0, 24, 1);
  top.frame();
  EXPECT_FALSE(top.node("Increase value"));
  EXPECT_TRUE(top.node("Decrease value"));
}

TEST(NumberField, AReversedRangeDisablesBothStepsAndWritesNothing) {
  FieldRun r(5, 10, 0, 1);
  r.frame();
  EXPECT_FALSE(r.node("Increase value"));
  EXPECT_FALSE(r.node("Decrease value"));
  r.type("7", {ui::Key::enter});
  EXPECT_EQ(r.value, 5);
}

TEST(NumberField, TypedTextIsReadLikeTheUserMeansIt) {
  const struct {
    const char* text;
    std::initializer_list<ui::Key> keys;
    double want;
  } cases[] = {{"1 200,5", {ui::Key::enter}, 1200.5},
               {"\u221212", {ui::Key::enter}, -12},
               {"12ab", {ui::Key::enter}, 40},
               {"99", {ui::Key::escape}, 40},
               // Escape in the frame that took the typed value still restores it.
               {"99", {ui::Key::enter, ui::Key::escape}, 40}};
  for (const auto& c : cases) {
    FieldRun r(40, -100, 5000, 1);
    r.field.decimals = 1;
    r.type(c.text, c.keys);
    EXPECT_EQ(r.value, c.want) << c.text;
  }
}

TEST(NumberField, WidthRule) {
  EXPECT_EQ(number_field_width(40, 300), 88);
  EXPECT_EQ(number_field_width(112, 300), 112);
  EXPECT_EQ(number_field_width(112, 90), 90);
  EXPECT_EQ(number_field_width(112, 50), 84);
  FieldRun r(1, 0, 24, 1);
  r.field.width = 40;
  r.field.size = 1;
  r.frame();
  EXPECT_EQ(r.response.rect.height(), 24 - 4);
  const ui::AccessNode* dec = r.node("Decrease value");
  const ui::AccessNode* inc = r.node("Increase value");
  ASSERT_TRUE(dec && inc);
  EXPECT_EQ(inc->bounds.max.x - dec->bounds.min.x, 88);
}

// Without its step buttons the field is the value alone, the buttons' 48 points
// narrower, and still takes typed values.
TEST(NumberField, UnsteppedFieldIsTheValueAlone) {
  EXPECT_EQ(number_field_width(40, 300, false), 40);
  EXPECT_EQ(number_field_width(112, 300, false), 64);
  FieldRun r(5, 0, 24, 1);
  r.field.stepped = false;
  r.field.size = 1;
  r.frame();
  EXPECT_FALSE(r.node("Decrease value"));
  EXPECT_FALSE(r.node("Increase value"));
  r.f.h.click_at(r.response.rect.center());
  r.frame();
  r.frame();
  r.f.h.key_press(ui::Key::a, ui::Modifiers::command_only());
  r.f.h.type_text("17");
  r.frame();
  r.f.h.key_press(ui::Key::enter);
  r.frame();
  EXPECT_EQ(r.value, 17);
}

}  // namespace
}  // namespace grumbolt

/*
 * Checks a numeric field first through its clamping, text and parsing functions, then as a live
 * widget under simulated input. In the live tests the field is rebuilt each frame around one
 * stored number. Input is queued on the harness and takes effect in the next frame, so responses
 * are read only after a frame has run.
 */
#include "ui/drag_value.h"

#include <gtest/gtest.h>

#include "support/fixed_font.h"
#include "ui/harness.h"

namespace ui {
namespace {

TEST(DragValue, RoundsClampsAndShowsItsText) {
  double v = 0;
  // Input is both rounded and held to the range: 60.6 at 0 decimals gives 61, and NaN falls to the
  // lower bound. Trailing zeros are dropped, so 2.5 at 3 decimals shows as "2.5 s".
  const struct {
    double lo, hi;
    int decimals;
    const char* suffix;
    double in, held;
    const char* text;
  } cases[] = {{0, 10, 3, " s", 1.23456, 1.235, "1.235 s"},
               {0, 10, 3, " s", 2.5, 2.5, "2.5 s"},
               {0, 10, 3, " s", -4, 0, "0 s"},
               {0.01, 5, 3, " s", 0, 0.01, "0.01 s"},
               {21, 108, 0, "", 60.6, 61, "61"},
               {1, 127, 0, "", 500, 127, "127"},
               {1, 127, 0, "", std::numeric_limits<double>::quiet_NaN(), 1, "1"}};
  for (const auto& c : cases) {
    const DragValue field =
        DragValue(Id::from("f"), v).range(c.lo, c.hi).max_decimals(c.decimals).suffix(c.suffix);
    const double held = field.clamp(c.in);
    EXPECT_DOUBLE_EQ(held, c.held) << c.in;
    EXPECT_EQ(field.text_of(held), c.text) << c.in;
  }
  // A comma serves as decimal mark, but only once. Blanks are skipped even between digits,
  // including U+00A0 and U+3000, and U+2212 counts as minus. Overflow such as 1e999 yields no
  // value rather than infinity.
  const struct {
    const char* text;
    std::optional<double> value;
  } typed[] = {
      {"12", 12},           {" 0,5 ", 0.5},           {"+3.25", 3.25},      {"-2", -2},
      {"", std::nullopt},   {"1e999", std::nullopt},  {"4x", std::nullopt}, {"1 200,5", 1200.5},
      {"\u2212 7", -7},     {"\t1\u00A02\u3000", 12}, {" ", std::nullopt},  {"1,2,3", std::nullopt},
      {"--1", std::nullopt}};
  for (const auto& t : typed) EXPECT_EQ(parse_typed_number(t.text), t.value) << t.text;
}

struct Field {
  Harness h;
  double value = 60;
  Response r;
  Field() { h.ctx().set_text_layouter(test::make_fixed_font()); }
  void frame() {
    h.step([&](Ui& ui) {
      r = DragValue(Id::from("pitch"), value).speed(0.25).range(21, 108).max_decimals(0).show(ui);
    });
  }
};

TEST(DragValue, SlowDragsOverWholeNumbersStillMoveAndReportTheDrag) {
  Field f;
  // The field's rectangle is known only after a first frame.
  f.frame();
  const Vec2 start = f.r.rect.center();
  f.h.move_to(start);
  f.h.press();
  f.frame();
  // Eight one-point steps at 0.25 per point: two whole steps.
  bool dragging = false;
  for (int i = 1; i <= 8; ++i) {
    // Each move is 3 points, worth 0.75, and 24 points make 60 + 6 = 66. The fraction has to
    // survive between frames: rounding each 0.75 up to 1 would end at 68.
    f.h.move_to({start.x + static_cast<float>(i) * 3, start.y});
    f.frame();
    dragging = dragging || f.r.dragged;
  }
  EXPECT_TRUE(dragging);
  EXPECT_DOUBLE_EQ(f.value, 66);
  f.h.release();
  f.frame();
  EXPECT_TRUE(f.r.drag_stopped);
  // Far past the top of the range it stays at 108.
  f.h.move_to(start);
  f.h.press();
  f.frame();
  // 66 + 400 x 0.25 = 166, already beyond the range.
  f.h.move_to({start.x + 400, start.y});
  f.frame();
  f.h.move_to({start.x + 800, start.y});
  f.frame();
  EXPECT_DOUBLE_EQ(f.value, 108);
  f.h.release();
  f.frame();
}

TEST(DragValue, AClickOpensTypingAndEnterTakesTheNumber) {
  Field f;
  f.frame();
  f.h.click_at(f.r.rect.center());
  f.frame();
  EXPECT_TRUE(f.r.gained_focus);
  f.frame();
  EXPECT_TRUE(f.r.has_focus);
  // Four presses outnumber the digits of 108, the longest value in range.
  for (int i = 0; i < 4; ++i) f.h.key_press(Key::backspace);
  f.h.type_text("72");
  f.frame();
  EXPECT_TRUE(f.r.has_focus);
  EXPECT_DOUBLE_EQ(f.value, 60);  // not yet taken
  f.h.key_press(Key::enter);
  f.frame();
  EXPECT_TRUE(f.r.lost_focus);
  EXPECT_FALSE(f.r.has_focus);
  EXPECT_TRUE(f.r.changed);
  EXPECT_DOUBLE_EQ(f.value, 72);
  // Typed text that is no number keeps the value; out of range is held to it.
  const struct {
    const char* text;
    double value;
  } cases[] = {{"abc", 72}, {"200", 108}, {"30,4", 30}};
  // The value carries over between cases, so "abc" must leave the 72 entered above. "30,4" reads
  // as 30.4 and rounds to 30.
  for (const auto& c : cases) {
    f.frame();
    f.h.click_at(f.r.rect.center());
    f.frame();
    f.frame();
    for (int i = 0; i < 4; ++i) f.h.key_press(Key::backspace);
    f.h.type_text(c.text);
    f.frame();
    f.h.key_press(Key::enter);
    f.frame();
    EXPECT_DOUBLE_EQ(f.value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace ui

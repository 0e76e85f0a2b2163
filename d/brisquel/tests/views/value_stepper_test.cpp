// The value stepper: its texts, typed-text reading, width rule, clamp, and the buttons
// clicked in a frame.

#include "views/value_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view_fixture.h"

namespace brisquel::views {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::node_labelled;

// The text uses the fewest digits that read back as the same double, so 0.1 stays short while its
// near neighbour of 0.3 needs 17 digits. Large values are written out without an exponent.
TEST(ValueStepper, NumberTextIsShortestRoundTrip) {
  const struct {
    double v;
    const char* want;
  } cases[] = {{120.0, "120"}, {0.1, "0.1"}, {96.5, "96.5"}, {-12.0, "-12"}, {1e20, "100000000000000000000"}, {0.30000000000000004, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(number_text(c.v), c.want) << c.v;
}

// Spaces of several kinds are dropped even between digits, so "1 5" reads as 15. A comma becomes a
// point and U+2212 becomes a minus. A unit, an empty text, a doubled sign or a value too large for
// a double gives no result.
TEST(ValueStepper, TypedTextIsNormalisedThenRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* typed;
    double want;  // NaN: unreadable
  } cases[] = {{"1,5", 1.5},          {"1 5", 15.0},          {"\u221212", -12.0},
               {"\u00A0 140\u3000", 140.0}, {"1\u202F000", 1000.0}, {"12 BPM", nan},
               {"", nan},             {"1e999", nan},          {"--3", nan},
               {"+7", 7.0}};
  for (const auto& c : cases) {
    const auto got = parse_typed_value(c.typed);
    // NaN compares unequal to itself, so the unreadable rows need isnan and cannot be matched with
    // ==.
    if (std::isnan(c.want))
      EXPECT_FALSE(got) << c.typed;
    else
      EXPECT_EQ(got, c.want) << c.typed;
  }
  EXPECT_EQ(normalize_typed_number("\u2212 1,5\t"), "-1.5");
}

TEST(ValueStepper, ValueTextLocalisesThePoint) {
  EXPECT_EQ(stepper_value_text(1.5, 1, "", base::Language::German), "1,5");
  EXPECT_EQ(stepper_value_text(1.5, 1, "", base::Language::Japanese), "1.5");
  EXPECT_EQ(stepper_value_text(120.0, 0, " BPM", base::Language::French), "120 BPM");
}

// The rows fit three steps in this order: raise the wanted width to 88, cap it at the available
// width, then raise it to 84. For 60 wanted in 80 that gives 88, 80, 84, so a very narrow place is
// overrun instead of shrinking the stepper further.
TEST(ValueStepper, WidthRule) {
  const struct {
    float wanted, available, want;
  } cases[] = {{60, 500, 88}, {60, 80, 84}, {120, 500, 120}, {196, 150, 150}, {196, 10, 84}};
  for (const auto& c : cases) EXPECT_EQ(stepper_width(c.wanted, c.available), c.want);
}

TEST(ValueStepperDeathTest, ClampWithABrokenRangeStops) {
  EXPECT_EQ(stepper_clamp(19.4, 20.0, 300.0), 20.0);
  // The death checks run the call in a child process and match its error output as a pattern, so
  // the wording of the message is part of the test.
  EXPECT_DEATH(stepper_clamp(1.0, 5.0, 2.0), "min > max, or either was NaN. min = 5, max = 2");
  EXPECT_DEATH(stepper_clamp(1.0, std::nan(""), 2.0), "min > max");
}

// One frame of a 20..300 stepper at `value`, clicking the button with `label` first.
struct StepRun {
  double value;
  bool changed = false;
  bool dec_enabled = false;
  bool inc_enabled = false;
};
StepRun run(double start, const char* click = nullptr) {
  StudioFrame f({400, 100});
  StepRun r{start};
  // The stepper writes through a pointer into r, so a click changes the returned value directly.
  auto build = [&](ui::Ui& ui) {
    ValueStepper s;
    s.id_source = "t";
    s.value = &r.value;
    s.min = 20.0;
    s.max = 300.0;
    s.step = 1.0;
    s.width = 196.0f;
    s.decrease_tooltip = "down";
    s.increase_tooltip = "up";
    r.changed = s.show(ui).changed;
  };
  const ui::FrameOutput* out = &f.step(build);
  if (click) {
    const ui::AccessNode* n = node_labelled(*out, click);
    EXPECT_TRUE(n);
    if (!n) return r;
    f.h.click_at(n->bounds.center());
    // The second frame draws from the changed value, so the flags read below belong to the value
    // after the click.
    f.step(build);
    out = &f.step(build);
    // The click lands in the first of those two frames.
  }
  r.dec_enabled = node_labelled(*out, "down")->enabled;
  r.inc_enabled = node_labelled(*out, "up")->enabled;
  return r;
}

TEST(ValueStepper, ButtonsStepAndStopAtTheRange) {
  const StepRun top = run(300.0);
  EXPECT_TRUE(top.dec_enabled);
  EXPECT_FALSE(top.inc_enabled);
  EXPECT_EQ(run(300.0, "up").value, 300.0);
  // 20.4 less 1 is 19.4, which is held at the lower end, 20. From 120 a click gives a plain 121.
  EXPECT_EQ(run(20.4, "down").value, 20.0);
  EXPECT_EQ(run(120.0, "up").value, 121.0);
  const StepRun bottom = run(20.0);
  EXPECT_FALSE(bottom.dec_enabled);
  EXPECT_TRUE(bottom.inc_enabled);
}

}  // namespace
}  // namespace brisquel::views

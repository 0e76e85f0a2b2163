// The sliders' value model: bounds, positions and drags, and the width of a label
// column.

#include "state/bounded_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "ostrel/fonts/fonts.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace dovrel {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BoundedValue, PositionsAndDragsStayInsideTheBounds) {
  // Positions run from 0 to 1 across the bounds, so 0.75 out of 1.5 lies at 0.5.
  const BoundedValue fader = BoundedValue::between(0, 1.5);
  EXPECT_FLOAT_EQ(fader.normalized(0.75f), 0.5f);
  struct Case {
    const char* what;
    std::optional<float> got, want;
  };
  // A drag moves the value by a fraction of the span and then clamps: 0.2 of 1.5 is 0.3, so 0.3
  // becomes 0.6, while 1.4 would reach 1.7 and stops at 1.5. A start that is not finite is first
  // brought into the bounds: NaN counts as 0 and gives 0.3, and +inf counts as 1.5 and gives 0.75.
  // A position or a drag distance that is not finite gives no value.
  const Case cases[] = {
      {"set 0.5", fader.set_normalized(0.5f), 0.75f},
      {"set 2", fader.set_normalized(2.0f), 1.5f},
      {"set -1", fader.set_normalized(-1.0f), 0.0f},
      {"set NaN", fader.set_normalized(kNaN), std::nullopt},
      {"set inf", fader.set_normalized(kInf), std::nullopt},
      {"drag 1.4 by 0.2", fader.drag_by(1.4f, 0.2f), 1.5f},
      {"drag 0.3 by -0.5", fader.drag_by(0.3f, -0.5f), 0.0f},
      {"drag 0.3 by 0.2", fader.drag_by(0.3f, 0.2f), 0.6f},
      {"drag from NaN", fader.drag_by(kNaN, 0.2f), 0.3f},
      {"drag from +inf", fader.drag_by(kInf, -0.5f), 0.75f},
      {"drag by NaN", fader.drag_by(0.3f, kNaN), std::nullopt},
      {"drag by inf", fader.drag_by(0.3f, kInf), std::nullopt},
      {"span 0", BoundedValue{0, 1.5, 0, 0, 1.5f}.drag_by(0.3f, 0.2f), std::nullopt},
  };
  for (const Case& c : cases) {
    // Checked with ASSERT so that an empty result is never dereferenced below.
    ASSERT_EQ(c.got.has_value(), c.want.has_value()) << c.what;
    if (c.want) {
      EXPECT_FLOAT_EQ(*c.got, *c.want) << c.what;
    }
  }
  // A lower bound other than zero shows that NaN clamps to that bound and not to 0.
  const BoundedValue level = BoundedValue::between(0.2, 1);
  EXPECT_DOUBLE_EQ(level.clamp(kNaN), 0.2);
  EXPECT_DOUBLE_EQ(level.clamp(kInf), 1.0);
  EXPECT_DOUBLE_EQ(level.clamp(-kInf), 0.2);
  EXPECT_FLOAT_EQ(level.normalized(kNaN), 0.0f);
  // With equal bounds there is no span to divide by, and the position is 0.
  EXPECT_FLOAT_EQ((BoundedValue{0, 0, 0, 0, 0}.normalized(0.5f)), 0.0f);
}

TEST(BoundedValue, WidestLabelTakesTheInitialWidthIntoAccount) {
  ui::Harness h;
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(h.ctx());
  const ui::FontId font{13.0f, "proportional"};
  // Text is measured inside the frame, so the results are kept out here for the checks that follow
  // it.
  float a = 0, b = 0, nan = 0, wide = 0, none = 0;
  h.step([&](ui::Ui& ui) {
    const std::string_view one[] = {"Keyboard"};
    const std::string_view two[] = {"Keyboard", "Click"};
    a = widest_label_width(ui.ctx(), one, font, ui::Color32::white(), 0);
    b = widest_label_width(ui.ctx(), two, font, ui::Color32::white(), 0);
    // Comparisons with NaN are false, so a plain running maximum could carry the NaN through to
    // the result.
    nan = widest_label_width(ui.ctx(), two, font, ui::Color32::white(), kNaN);
    wide = widest_label_width(ui.ctx(), two, font, ui::Color32::white(), 500);
    none = widest_label_width(ui.ctx(), {}, font, ui::Color32::white(), 12);
  });
  EXPECT_GT(a, 20.0f);
  EXPECT_FLOAT_EQ(b, a);    // the wider of the two
  EXPECT_FLOAT_EQ(nan, a);  // NaN: the first label's width, then the widest
  EXPECT_FLOAT_EQ(wide, 500.0f);
  EXPECT_FLOAT_EQ(none, 12.0f);
}

}  // namespace
}  // namespace dovrel

// The range arithmetic of the editor's continuous controls and the blend slider driven
// by scripted pointer and key input.

#include "nattle/views/value_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nattle/views/slider.h"
#include "support/studio_frame.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;
// These two stand for the odd float input in the tests below. NaN compares unequal to itself, so a
// case that holds it can only be checked through what the code makes of it.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NattleValueRange, RefusesInvalidRanges) {
  // Equal ends are a valid range, reversed or non-finite ends are not. The last pair is valid
  // although its span of 6.0e38 is past the largest float, about 3.4e38, so a check on a span
  // computed in float would refuse it.
  const struct {
    float min, max;
    bool valid;
  } cases[] = {{0, 1, true},     {0, 0, true},     {2, 1, false},
               {kNaN, 1, false}, {0, kInf, false}, {-3.0e38f, 3.0e38f, true}};
  for (const auto& c : cases)
    EXPECT_EQ(ValueRange::make(c.min, c.max).has_value(), c.valid) << c.min;
}

TEST(NattleValueRange, ClampAndNormalizeOfOddInput) {
  // The span is 8, so 2 lies at (2 + 2) / 8 = 0.5. NaN is taken as 0 and lies at 2 / 8 = 0.25,
  // while each infinity goes to the end on its side.
  const ValueRange r = *ValueRange::make(-2.0f, 6.0f);
  const struct {
    float x;
    double clamped, position;
  } cases[] = {
      {kNaN, 0.0, 0.25}, {kInf, 6.0, 1.0}, {-kInf, -2.0, 0.0}, {7.0f, 6.0, 1.0}, {2.0f, 2.0, 0.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.clamp(c.x), c.clamped) << c.x;
    EXPECT_EQ(r.normalize(c.x), c.position) << c.x;
  }
  // NaN is 0 clamped into a range that does not hold 0.
  EXPECT_EQ(ValueRange::make(1.0f, 3.0f)->clamp(kNaN), 1.0);
}

TEST(NattleValueRange, EndsAreTheGivenFloats) {
  const float max = 0.7f;  // not exact as min + span in double
  const ValueRange r = *ValueRange::make(0.1f, max);
  EXPECT_EQ(r.from_normalized(1.0), max);
  EXPECT_EQ(r.from_normalized(5.0), max);
  EXPECT_EQ(r.from_normalized(-1.0), 0.1f);
  // The largest double below 1 still has to round to the given maximum and not to a float beside
  // it.
  EXPECT_EQ(r.from_normalized(std::nextafter(1.0, 0.0)), max);
  // A NaN position has no answer and gives an empty result, unlike a NaN value, which clamp turns
  // into a number.
  EXPECT_FALSE(r.from_normalized(std::nan("")));
  EXPECT_EQ(r.nudge(0.6f, 1.0), max);
  EXPECT_EQ(r.nudge(kNaN, -1.0), 0.1f);
}

TEST(NattleValueRange, ZeroSpanAndZeroStepsDoNothing) {
  // With both ends equal, dividing by the span would be 0 / 0, so normalize has to answer 0
  // without it.
  const ValueRange zero = *ValueRange::make(0.0f, 0.0f);
  EXPECT_EQ(zero.normalize(3.0f), 0.0);
  EXPECT_FALSE(zero.nudge(0.0f, 0.5));
  const ValueRange unit = *ValueRange::make(0.0f, 1.0f);
  // EXPECT_FALSE asks for an empty result here: a returned 0.5 would count as true and fail the
  // test.
  EXPECT_FALSE(unit.nudge(0.5f, 0.0));
  EXPECT_FALSE(unit.nudge(0.5f, std::nan("")));
  EXPECT_EQ(unit.nudge(0.5f, 0.25), 0.75f);
}

TEST(NattleValueRange, SliderWidthRule) {
  // No wish means the whole available width. A wish is cut to that width (500 to 200) and raised
  // to a floor of 96, or 76 with the value text. The floor wins over the space: 40 available
  // points still give 96.
  const struct {
    std::optional<float> wanted;
    float available;
    bool text;
    float want;
  } cases[] = {{std::nullopt, 300, false, 300},
               {50.0f, 300, false, 96},
               {50.0f, 300, true, 76},
               {500.0f, 200, true, 200},
               {std::nullopt, 40, false, 96}};
  for (const auto& c : cases) EXPECT_EQ(slider_width(c.wanted, c.available, c.text), c.want);
}

// One slider at the top left of a frame; `rect` is its area after the first frame.
struct SliderFixture {
  StudioFrame f{{400.0f, 200.0f}};
  float value = 0.0f;
  SliderConfig config;
  ui::Rect rect;
  bool changed = false;

  // Draws one frame at once because the tests aim their clicks with `rect`, which is empty until
  // the slider has been shown.
  SliderFixture(float min, float max, float start) {
    config.min = min;
    config.max = max;
    // The slider writes through this pointer into the fixture's own member, so a copied fixture
    // would still drive the value of the one it was copied from.
    config.value = &value;
    config.id_salt = "blend";
    config.width = 206.0f;  // a 194-point track, 152 with the value text
    value = start;
    step();
  }
  // `config` is read anew in each frame, so a test may alter it between steps. `changed` tells of
  // the latest frame only.
  void step() {
    f.step([&](ui::Ui& ui) {
      const ui::Response r = show_slider(config, ui);
      rect = r.rect;
      changed = r.changed;
    });
  }
  float track_start() const { return rect.min.x + 6.0f; }
  // Six points at either side and 42 for the value text are not track. These numbers must follow
  // the slider's own layout, or the tests would click beside the position they mean.
  float track_length() const { return rect.width() - 12.0f - (config.value_text ? 42.0f : 0.0f); }
  // Turns a position from 0 to 1 into a pointer position on the slider's middle line. At 0.5
  // without value text that is 6 + 97 points from the left edge.
  ui::Vec2 at(float t) const { return {track_start() + t * track_length(), rect.center().y}; }
  void press_keys(ui::Key key, int count, ui::Modifiers mods = {}) {
    // The presses all come before the one step, so a single frame has to apply every one of them.
    for (int i = 0; i < count; ++i) f.h.key_press(key, mods);
    step();
  }
};

TEST(NattleSlider, ZeroSpanClickWritesTheEnd) {
  // The start value 3 lies outside the range, which is why a click that can only give 0 still
  // counts as a change.
  SliderFixture s(0.0f, 0.0f, 3.0f);
  s.f.h.click_at(s.at(0.7f));
  s.step();
  EXPECT_EQ(s.value, 0.0f);
  EXPECT_TRUE(s.changed);
}

TEST(NattleSlider, KeysStepTheRange) {
  const struct {
    ui::Key key;
    ui::Modifiers mods;
    int presses;  // from the minimum to the maximum
  } cases[] = {{ui::Key::arrow_right, {}, 100},
               {ui::Key::arrow_up, ui::Modifiers::shift_only(), 500}};
  for (const auto& c : cases) {
    // The span of 72 takes 100 plain steps of 0.72 or 500 Shift steps of 0.144. One press short
    // must stay below 12, and the last must land on it exactly in spite of the rounding summed up
    // on the way.
    SliderFixture s(-60.0f, 12.0f, -60.0f);
    s.f.h.click_at(s.at(0.0f));  // focus, the value stays at the minimum
    s.step();
    s.press_keys(c.key, c.presses - 1, c.mods);
    EXPECT_LT(s.value, 12.0f) << c.presses;
    s.press_keys(c.key, 1, c.mods);
    EXPECT_EQ(s.value, 12.0f) << c.presses;
  }
}

TEST(NattleSlider, PageKeysStepATwentieth) {
  SliderFixture s(0.0f, 100.0f, 50.0f);
  s.f.h.click_at(s.at(0.5f));
  s.step();
  // A twentieth of 100 is 5: two steps up lead from 50 to 60, one down to 55.
  s.press_keys(ui::Key::page_up, 2);
  EXPECT_FLOAT_EQ(s.value, 60.0f);
  s.press_keys(ui::Key::page_down, 1);
  EXPECT_FLOAT_EQ(s.value, 55.0f);
}

TEST(NattleSlider, EndAndHomeWriteTheExactEnds) {
  SliderFixture s(-1.0f, 0.7f, 0.0f);
  s.f.h.click_at(s.at(0.5f));
  s.step();
  s.press_keys(ui::Key::end, 1);
  EXPECT_EQ(s.value, 0.7f);
  s.press_keys(ui::Key::home, 1);
  EXPECT_EQ(s.value, -1.0f);
  s.press_keys(ui::Key::end, 1, ui::Modifiers::command_only());
  EXPECT_EQ(s.value, -1.0f);  // a held Ctrl leaves the keys to the shortcuts
}

TEST(NattleSlider, ValueTextDragIsRelativeAndReversible) {
  SliderFixture s(0.0f, 1.0f, 0.25f);
  s.config.value_text = true;
  // The value text needs a frame of its own before the pointer can press on it.
  s.step();
  const ui::Vec2 text{s.rect.max.x - 20.0f, s.rect.center().y};
  s.f.h.move_to(text);
  s.f.h.press();
  s.step();
  // Ten moves of 25 points add up to 250 and raise the value by 0.5, so the full range takes 500
  // points. The first move already leaves the slider's area, and the drag goes on.
  for (int i = 1; i <= 10; ++i) {
    s.f.h.move_to({text.x + 25.0f * i, text.y});
    s.step();
  }
  EXPECT_FLOAT_EQ(s.value, 0.75f);
  // Back at the press point the value is the start value again, because the drag counts from
  // there.
  s.f.h.move_to(text);
  s.step();
  s.f.h.release();
  s.step();
  EXPECT_FLOAT_EQ(s.value, 0.25f);
}

TEST(NattleSlider, DragOnTrackFollowsThePointerAndClampsOutside) {
  SliderFixture s(0.0f, 8.0f, 4.0f);
  // The press falls where the value 4 already lies. At a quarter of the track it becomes 0.25 * 8
  // = 2.
  s.f.h.move_to(s.at(0.5f));
  s.f.h.press();
  s.step();
  s.f.h.move_to(s.at(0.25f));
  s.step();
  EXPECT_FLOAT_EQ(s.value, 2.0f);
  s.f.h.move_to({s.rect.max.x + 100.0f, s.rect.center().y});
  s.step();
  EXPECT_EQ(s.value, 8.0f);
  s.f.h.release();
  s.step();
}

TEST(NattleSlider, DoubleClickRestoresOnlyAGivenDefault) {
  for (const std::optional<float> def : {std::optional<float>{}, std::optional<float>{0.5f}}) {
    SliderFixture s(0.0f, 1.0f, 0.25f);
    s.config.default_value = def;
    s.f.h.click_at(s.at(0.75f));
    s.step();
    // Kept as the slider wrote it, so the case without a default can ask for an unchanged value
    // whatever the click's rounding was.
    const float after_first = s.value;
    s.f.h.click_at(s.at(0.75f));
    s.step();
    EXPECT_EQ(s.value, def.value_or(after_first));
  }
}

TEST(NattleSlider, InvalidRangeIgnoresInput) {
  // Swapping the ends would make this click write about 1.9, so an unchanged 1.5 shows that the
  // click was ignored.
  SliderFixture s(2.0f, 1.0f, 1.5f);
  s.f.h.click_at(s.at(0.9f));
  s.step();
  EXPECT_EQ(s.value, 1.5f);
  EXPECT_FALSE(s.changed);
}

}  // namespace
}  // namespace nattle::views

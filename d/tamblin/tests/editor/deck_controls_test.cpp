// The popover slider row, the deck popovers and host group, and the speed and pitch
// chips on headless frames: what each gesture appends to the command list.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "support/fixed_font.h"
#include "tamblin/practice_session.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "views/deck_popovers.h"
#include "views/practice_controls.h"
#include "views/slider_row.h"

namespace tamblin::views {
namespace {

using namespace editor::command;
using editor::AppCommand;
using editor::CommandList;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The commands these views send, as short texts that compare and print.
std::string text_of(const AppCommand& command) {
  // Numbers go through a default stream, which drops trailing zeros, so a factor of 1.0 prints as
  // "1" and the tests below compare against "speed 1" or "thru 1".
  std::ostringstream out;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // The five types named here are those whose contents the tests compare. A command of
        // another type falls to the last branch and prints its code, so an unexpected command
        // shows up in a failed comparison.
        if constexpr (std::is_same_v<C, BeginGesture>)
          out << "begin " << int{c.group};
        else if constexpr (std::is_same_v<C, EndGesture>)
          out << "end " << int{c.group};
        else if constexpr (std::is_same_v<C, SetSpeed>)
          out << "speed " << c.factor;
        else if constexpr (std::is_same_v<C, SetPitch>)
          out << "pitch " << c.semitones;
        else if constexpr (std::is_same_v<C, SetThru>)
          out << "thru " << c.level;
        else
          out << "code " << int{C::kCode};
      },
      command);
  return out.str();
}
std::vector<std::string> texts_of(const CommandList& commands) {
  std::vector<std::string> out;
  for (const AppCommand& c : commands) out.push_back(text_of(c));
  return out;
}

// Four ways to be invalid: ends in reverse order, a NaN end, an infinite end, and finite ends
// whose difference is too large for a float (FLT_MAX minus -FLT_MAX is infinite).
TEST(SliderRange, InvalidRangesAreRejected) {
  for (auto [lo, hi] : {std::pair{2.0f, 1.0f}, {kNaN, 1.0f}, {0.0f, kInf}, {-FLT_MAX, FLT_MAX}})
    EXPECT_FALSE(SliderRange::make(lo, hi)) << lo << ".." << hi;
  // Equal ends are valid and make a range of one value, which the next test uses as its empty
  // span.
  EXPECT_TRUE(SliderRange::make(1.0f, 1.0f));
}

// The range spans 1.75, so a step of 0.05 adds 0.0875. Results that may not exist come back as
// optionals, which is why the valid ones are dereferenced.
TEST(SliderRange, ClampPlacesAndSteps) {
  const SliderRange r = *SliderRange::make(0.25f, 2.0f);
  EXPECT_EQ(r.clamp(kNaN), 0.25f) << "NaN reads as 0, then clamped";
  EXPECT_EQ(r.clamp(kInf), 2.0f);
  EXPECT_EQ(r.clamp(-kInf), 0.25f);
  EXPECT_EQ(*r.value_at(0.0), 0.25f);
  EXPECT_EQ(*r.value_at(1.0), 2.0f);
  EXPECT_FALSE(r.value_at(std::nan("")));
  EXPECT_FLOAT_EQ(*r.step(1.0f, 0.05), 1.0875f) << "a page is 5 % of the span";
  EXPECT_EQ(*r.step(1.0f, -10.0), 0.25f);
  // The start value itself may lie outside the range; the result still ends at the maximum.
  EXPECT_EQ(*r.step(5.0f, 10.0), 2.0f);
  EXPECT_FALSE(r.step(1.0f, 0.0));
  EXPECT_FALSE(SliderRange::make(1.0f, 1.0f)->step(1.0f, 0.5)) << "an empty span never steps";
  // An empty span has no meaningful fraction, since dividing by its zero length would give NaN;
  // the answer is 0.
  EXPECT_EQ(SliderRange::make(1.0f, 1.0f)->fraction_of(1.0f), 0.0f);
  EXPECT_EQ(slider_display_value(kNaN, r), 0.25f);
  // With no valid range there is nothing to clamp to, but a NaN still must not reach the display.
  EXPECT_EQ(slider_display_value(kNaN, std::nullopt), 0.0f);
  EXPECT_EQ(slider_value_text(1.0f, 2, "\u00D7"), "1.00\u00D7");
}

// The views append to commands and frame never empties it, so a test clears the list itself before
// the gesture it wants to look at.
struct Frames : ::testing::Test {
  ui::Harness h{{640.0f, 400.0f}};
  CommandList commands;

  // Accessibility has to be on before the first frame, because the tests find their widgets by
  // label through the access nodes.
  void SetUp() override {
    h.ctx().set_text_layouter(ui::test::make_fixed_font());
    h.ctx().enable_accessibility(true);
  }
  // Runs one frame. Input given to the harness beforehand is handled here, so a press or move has
  // no effect on the views until the next call.
  void frame(const std::function<void(ui::Ui&)>& build) {
    h.step([&](ui::Ui& ui) { ui.vertical([&](ui::Ui& column) { build(column); }); });
  }
  // Reads the nodes of the frames already run, so at least one must have been drawn. A missing
  // label fails the test but returns an empty rectangle instead of following a null pointer.
  ui::Rect bounds(std::string_view label) {
    const ui::AccessNode* node = h.access_node_by_label(label);
    EXPECT_TRUE(node) << label;
    return node ? node->bounds : ui::Rect::nothing();
  }
  // A press at `from`, moves through `path` one frame each, then the release.
  void drag(const std::function<void(ui::Ui&)>& build, ui::Vec2 from,
            std::initializer_list<ui::Vec2> path) {
    // The press, each move and the release get a frame of their own. Put into one frame, the steps
    // would reach the view together and intermediate values could not be observed.
    h.move_to(from);
    h.press();
    frame(build);
    for (ui::Vec2 p : path) {
      h.move_to(p);
      frame(build);
    }
    h.release();
    frame(build);
  }
};

// The row writes its changes back to value, which is what the tests read. The response of the
// latest frame is kept in last, for its id and its rectangle.
struct SliderRow : Frames {
  float value = 1.0f;
  float lo = 0.25f, hi = 2.0f;
  std::optional<float> reset = 1.0f;
  ui::Response last;
  void show(ui::Ui& ui) {
    last = menu_slider_row({.reset = reset,
                            .width = 210.0f,
                            .id = "row",
                            .value = value,
                            .label = "Speed",
                            .suffix = "\u00D7",
                            .decimals = 2,
                            .min = lo,
                            .max = hi},
                           ui);
  }
  // Hides the base's frame, so the call inside has to be qualified or it would not find the
  // overload taking a function.
  void frame() {
    Frames::frame([&](ui::Ui& ui) { show(ui); });
  }
  void click_at(ui::Vec2 p) {
    h.click_at(p);
    frame();
  }
};

// The ends are reversed, so no range can be made. A click, a drag and the Home key are tried in
// turn, and the value must survive all three.
TEST_F(SliderRow, AnInvalidRangeIsInert) {
  lo = 3.0f;
  hi = 1.0f;
  frame();
  const ui::Rect row = bounds("Speed");
  click_at(row.center());
  drag([&](ui::Ui& ui) { show(ui); }, row.center(), {row.center() + ui::Vec2{40.0f, 0.0f}});
  h.key_press(ui::Key::home);
  frame();
  EXPECT_EQ(value, 1.0f);
  EXPECT_FALSE(h.focused() == last.id) << "an inert row gives up focus";
  EXPECT_EQ(h.access_node_by_label("Speed")->numeric_value, 1.0) << "the stored value is shown";
}

TEST_F(SliderRow, ShowsTheClampOfAStoredNaN) {
  value = kNaN;
  frame();
  EXPECT_EQ(h.access_node_by_label("Speed")->numeric_value, 0.25);
}

TEST_F(SliderRow, ClicksPlaceTheValueAndDoubleClickResets) {
  frame();
  const ui::Rect row = bounds("Speed");
  EXPECT_EQ(row.width(), 210.0f);
  // The track starts 6 points inside the row on both sides, and this point lies on it near the
  // bottom edge.
  click_at({row.min.x + 6.0f, row.max.y - 10.0f});
  EXPECT_EQ(value, 0.25f) << "the track's left end is the minimum exactly";
  click_at({row.max.x - 6.0f, row.max.y - 10.0f});
  EXPECT_EQ(value, 2.0f);
  // Two clicks at one point with no time advanced between them count as a double-click. The first
  // alone would place the value at the middle, near 1.125.
  h.click_at(row.center());
  frame();
  h.click_at(row.center());
  frame();
  EXPECT_EQ(value, 1.0f) << "double-click restores the reset value";
  reset.reset();
  value = 0.5f;
  // Lets the earlier clicks grow old, so that the next two form a double-click of their own.
  h.advance(2.0);
  h.click_at({row.min.x + 6.0f, row.center().y});
  frame();
  h.click_at({row.min.x + 6.0f, row.center().y});
  frame();
  EXPECT_EQ(value, 0.25f) << "without a reset value the click's placement stands";
}

TEST_F(SliderRow, KeysStepAFractionOfTheSpanWhileFocused) {
  frame();
  // The click is what gives the row focus; without it the key presses below would go elsewhere.
  click_at(bounds("Speed").center());
  frame();
  ASSERT_EQ(h.focused(), last.id);
  struct Case {
    ui::Key key;
    ui::Modifiers mods;
    float start;
    float expected;
  };
  ui::Modifiers ctrl;
  ctrl.ctrl = true;
  ui::Modifiers shift;
  shift.shift = true;
  // With a span of 1.75, Page Up adds 5 % (0.0875) and Shift with an arrow adds 0.2 % (0.0035).
  // Ctrl with an arrow changes nothing. Home and End start outside the range and still land
  // exactly on its ends.
  const Case cases[] = {
      {ui::Key::page_up, {}, 1.0f, 1.0875f},
      {ui::Key::arrow_up, ctrl, 1.0f, 1.0f},
      {ui::Key::arrow_right, shift, 1.0f, 1.0035f},
      {ui::Key::home, {}, 5.0f, 0.25f},
      {ui::Key::end, {}, -3.0f, 2.0f},
  };
  for (const Case& c : cases) {
    // Each case sets its own start, so no case depends on the result of the one before.
    value = c.start;
    h.key_press(c.key, c.mods);
    frame();
    EXPECT_FLOAT_EQ(value, c.expected) << static_cast<int>(c.key);
  }
  EXPECT_EQ(h.focused(), last.id) << "the arrows stay with the row";
}

TEST_F(SliderRow, ANarrowPlaceStillGetsTheMinimumWidth) {
  h.step([&](ui::Ui& ui) {
    // The row asks for a width of 210 but its place is only 40 wide. It ends up at 96, wider than
    // the place.
    ui::Ui narrow = ui.child({{0.0f, 0.0f}, {40.0f, 100.0f}}, ui.layout());
    show(narrow);
  });
  EXPECT_EQ(last.rect.width(), 96.0f);
}

struct Popovers : Frames {
  PracticeSession session;
  void speed(ui::Ui& ui) {
    speed_popover_body(ui, session.speedFactor, base::Language::English, commands);
  }
  void pitch(ui::Ui& ui) {
    pitch_popover_body(ui, session.pitchShift, base::Language::English, "st", commands);
  }
};

TEST_F(Popovers, ASpeedDragIsOneGestureOfTwoDecimalValues) {
  const auto build = [&](ui::Ui& ui) { speed(ui); };
  frame(build);
  const ui::Rect row = bounds("SPEED");
  const float x0 = row.min.x + 6.0f, tw = row.width() - 12.0f;
  // Turns a speed into the point on the track that stands for it: 1.37 gives (1.37 - 0.25) / 1.75
  // = 0.64 of the track's width.
  const auto at = [&](double v) {
    return ui::Vec2{x0 + static_cast<float>((v - 0.25) / 1.75) * tw, row.max.y - 10.0f};
  };
  commands.clear();
  drag(build, at(1.0), {at(1.1), at(1.23), at(1.37)});
  // The least a drag can send is the begin, one value and the end. The indexing below relies on
  // this.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(text_of(commands.front()), "begin 1");
  EXPECT_EQ(text_of(commands.back()), "end 1");
  // Walks the commands strictly between begin and end. Each must be a speed that equals its own
  // rounding to hundredths.
  for (std::size_t i = 1; i + 1 < commands.size(); ++i) {
    const auto* set = std::get_if<SetSpeed>(&commands[i]);
    ASSERT_TRUE(set);
    EXPECT_DOUBLE_EQ(set->factor, std::round(set->factor * 100.0) / 100.0);
  }
  // The last value before the end belongs to the last move. The tolerance allows a difference of
  // one hundredth.
  EXPECT_NEAR(std::get<SetSpeed>(commands[commands.size() - 2]).factor, 1.37, 0.011);
}

TEST_F(Popovers, PresetsAndSteps) {
  EXPECT_EQ(speed_preset_index(0.86), 2u);
  EXPECT_FALSE(speed_preset_index(0.87));
  const auto build = [&](ui::Ui& ui) { pitch(ui); };
  struct Case {
    float pitch;
    std::string_view segment;
    std::optional<float> sent;
  };
  // At either limit the step is clamped but still sent, so 12 stays 12. Zero is sent from 3 but
  // not from 0, where that segment is already selected.
  const Case cases[] = {
      {12.0f, "+1", 12.0f}, {-12.0f, "\u22121", -12.0f}, {0.0f, "0", {}}, {3.0f, "0", 0.0f}};
  for (const Case& c : cases) {
    session.pitchShift = c.pitch;
    frame(build);
    commands.clear();
    // Keeps this click from joining the previous case's click into a double-click.
    h.advance(2.0);
    h.click_at(bounds(c.segment).center());
    frame(build);
    if (c.sent) {
      ASSERT_EQ(commands.size(), 1u) << c.pitch << " " << c.segment;
      EXPECT_EQ(text_of(commands[0]), text_of(SetPitch{*c.sent}));
    } else {
      EXPECT_TRUE(commands.empty()) << "the selected segment sends nothing";
    }
  }
}

TEST_F(Popovers, TheMonitorButtonShowsTheRoundedPercent) {
  EXPECT_EQ(thru_percent(0.004f), 0u);
  EXPECT_EQ(thru_percent(-0.5f), 0u);
  EXPECT_EQ(thru_percent(0.426f), 43u);
  session.inputThru = 0.004f;
  const auto build = [&](ui::Ui& ui) {
    show_host_group(ui, false, base::Language::English, session, false, commands);
  };
  frame(build);
  ASSERT_TRUE(h.access_node_by_label("Input 0%"));
  // A level that rounds to 0 % does not mark the button as selected, although it is above zero.
  // Both false and an unset state pass.
  EXPECT_NE(h.access_node_by_label("Input 0%")->selected, std::optional<bool>(true));
  h.click_at(bounds("Input 0%").center());
  // The first frame handles the click that opens the popover; the second draws it, so that its row
  // can be found.
  frame(build);
  frame(build);
  const ui::Rect row = bounds("Thru");
  commands.clear();
  // The pointer ends 200 points past the row. The press at the centre adds no value of its own, so
  // just one is expected.
  drag(build, row.center(), {{row.max.x + 200.0f, row.center().y}});
  EXPECT_EQ(texts_of(commands), (std::vector<std::string>{"begin 6", "thru 1", "end 6"}))
      << "dragged beyond the end: at most 1";
  session.inputThru = 0.5f;
  Frames::frame([&](ui::Ui& ui) {
    show_host_group(ui, false, base::Language::German, session, false, commands);
  });
  EXPECT_TRUE(h.access_node_by_label("Eingang 50\u00A0%"));
}

struct Chips : Frames {
  PracticeSession session;
  void build(ui::Ui& ui) {
    show_practice_group(ui, {session, base::Language::English, false}, false, false, commands);
  }
  // The returned function refers to the fixture, so it must not outlive the test.
  std::function<void(ui::Ui&)> builder() {
    return [&](ui::Ui& ui) { build(ui); };
  }
  // Leaves out the begin and end commands, for tests that ask only whether a value was sent.
  CommandList values() const {
    CommandList out;
    for (const AppCommand& c : commands)
      if (std::holds_alternative<SetPitch>(c) || std::holds_alternative<SetSpeed>(c))
        out.push_back(c);
    return out;
  }
};

TEST(ChipTexts, ShowTheClampedRoundedValue) {
  EXPECT_EQ(pitch_chip_text(base::Language::English, 0.4f), "0 st");
  EXPECT_EQ(pitch_chip_text(base::Language::English, 0.6f), "+1 st");
  EXPECT_EQ(pitch_chip_text(base::Language::English, -20.0f), "-12 st");
  EXPECT_EQ(speed_chip_text(base::Language::English, 3.0), "2.00\u00D7");
  EXPECT_EQ(speed_chip_text(base::Language::German, 0.88), "0,88\u00D7");
}

TEST_F(Chips, PitchDragHasADeadZoneAndOneGesture) {
  frame(builder());
  const ui::Vec2 c = bounds("0 st").center();
  commands.clear();
  // Sideways first: the toolkit starts the drag, nothing moves vertically yet.
  h.move_to(c);
  h.press();
  frame(builder());
  h.move_to(c + ui::Vec2{8.0f, 0.0f});
  frame(builder());
  h.move_to(c + ui::Vec2{8.0f, -3.0f});
  frame(builder());
  EXPECT_TRUE(values().empty()) << "0.48 semitones round to no change";
  // One point is worth 0.16 semitones, and upwards raises the pitch. Four points make 0.64, which
  // rounds to 1, where three made 0.48.
  h.move_to(c + ui::Vec2{8.0f, -4.0f});
  frame(builder());
  h.release();
  frame(builder());
  EXPECT_EQ(texts_of(commands), (std::vector<std::string>{"begin 2", "pitch 1", "end 2"}));
}

TEST_F(Chips, TheAccumulatorIsClampedNotThePointer) {
  session.pitchShift = 12.0f;
  frame(builder());
  const ui::Vec2 c = bounds("+12 st").center();
  commands.clear();
  // The pitch starts at its top of 12. Moving up 20 points adds nothing, and coming back 7 takes
  // off 1.12, giving 10.88 and so 11. An unclamped sum would still stand at 14.08 and send
  // nothing.
  drag(builder(), c, {c + ui::Vec2{0.0f, -20.0f}, c + ui::Vec2{0.0f, -13.0f}});
  EXPECT_EQ(texts_of(commands), (std::vector<std::string>{"begin 2", "pitch 11", "end 2"}))
      << "beyond the top nothing is sent; coming back changes the value at once";
}

TEST_F(Chips, ShiftDragMovesSpeedFinely) {
  frame(builder());
  const ui::Vec2 c = bounds("1.00\u00D7").center();
  commands.clear();
  ui::Modifiers shift;
  shift.shift = true;
  h.set_modifiers(shift);
  h.move_to(c);
  h.press();
  frame(builder());
  h.move_to(c + ui::Vec2{8.0f, 0.0f});
  frame(builder());
  // With Shift held, 100 points add 0.1, so a point is worth 0.001. The sideways move before it
  // only starts the drag.
  h.move_to(c + ui::Vec2{8.0f, -100.0f});
  frame(builder());
  ASSERT_EQ(values().size(), 1u);
  EXPECT_DOUBLE_EQ(std::get<SetSpeed>(values()[0]).factor, 1.1);
}

TEST_F(Chips, DoubleClickResetsAndAClickTogglesThePopover) {
  session.speedFactor = 1.5;
  frame(builder());
  const ui::Vec2 c = bounds("1.50\u00D7").center();
  commands.clear();
  h.move_to(c);
  h.press();
  frame(builder());
  // A shift of 0.3 points between press and release is still a click, not a drag, so no gesture is
  // begun.
  h.move_to(c + ui::Vec2{0.3f, 0.0f});
  h.release();
  frame(builder());
  frame(builder());
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(h.access_node_by_label("SPEED")) << "the popover's slider row is shown";
  // No time has been advanced since the first click, so this one completes a double-click and
  // resets the speed to 1.
  h.click_at(c);
  frame(builder());
  frame(builder());
  EXPECT_EQ(texts_of(commands), (std::vector<std::string>{"begin 1", "speed 1", "end 1"}));
  EXPECT_FALSE(h.access_node_by_label("SPEED")) << "the reset closes the popover";
}

}  // namespace
}  // namespace tamblin::views

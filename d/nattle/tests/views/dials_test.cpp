// The parameter knob's drags and double-click reset, the value fields' drag speeds and
// the edits a response becomes, on headless frames.

#include "views/controls/dials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fx/mixbus/param_table.h"
#include "support/studio_frame.h"

namespace nattle::views {
namespace {

using ostrel::studio::testing::StudioFrame;

// One knob on its own frame. config.value points at this object's own value, so a Knob must stay
// where it was built: a copy would edit the original's value. Tests set value directly and then
// call step() to have it drawn.
struct Knob {
  StudioFrame f{{300.0f, 300.0f}};
  float value = 0.5f;
  KnobConfig config;
  ui::Response response;
  EditorActions actions;

  explicit Knob(unsigned param) {
    const auto info = fx::mixbus::param_info(param);
    config.param = param;
    config.value = &value;
    // The knob works on the normalized value, so its reset target is normalized too; step() turns
    // the result back into plain units for the edits.
    config.reset = info.to_normalized(info.default_value);
    config.title = std::string(info.name);
    config.accent = ui::Color32::white();
  }
  // Draws one frame and turns its response into edits, using the value as it stands after
  // show_knob. The list is cleared first, so actions holds the edits of the last frame alone.
  void step() {
    f.step([&](ui::Ui& ui) {
      response = show_knob(ui, config);
      actions.clear();
      edit_actions_from_response(response, actions, config.param,
                                 fx::mixbus::param_info(config.param).from_normalized(value));
    });
  }
  // Taken from the last response, so step() must have run once before any click or drag.
  ui::Vec2 centre() const { return response.rect.center(); }
  // A drag from the centre by `dy` points in steps of 5.
  std::vector<EditorAction> drag(float dy, ui::Modifiers modifiers = {}) {
    std::vector<EditorAction> all;
    const ui::Vec2 start = centre();
    f.h.set_modifiers(modifiers);
    f.h.move_to(start);
    f.h.press();
    step();
    all.insert(all.end(), actions.begin(), actions.end());
    // Only whole steps are made: -75 gives 15 moves of 5 points upward, and a remainder below 5 is
    // dropped. The press and the release get frames of their own, so the returned list covers the
    // gesture from end to end.
    const int steps = static_cast<int>(std::abs(dy) / 5.0f);
    for (int i = 1; i <= steps; ++i) {
      f.h.move_to({start.x, start.y + std::copysign(5.0f, dy) * static_cast<float>(i)});
      step();
      all.insert(all.end(), actions.begin(), actions.end());
    }
    f.h.release();
    step();
    all.insert(all.end(), actions.begin(), actions.end());
    f.h.set_modifiers({});
    return all;
  }
};

TEST(NattleKnob, DoubleClickResetsToTheDefault) {
  struct Case {
    unsigned param;
    float plain;
  };
  for (const Case c : {Case{13, -18.0f}, Case{23, 100.0f}}) {
    Knob k(c.param);
    k.value = 0.1f;
    k.step();
    k.f.h.click_at(k.centre());
    k.step();
    k.f.h.click_at(k.centre());
    k.step();
    EXPECT_NEAR(fx::mixbus::param_info(c.param).from_normalized(k.value), c.plain, 1e-4f);
    ASSERT_EQ(k.actions.size(), 1u);  // a change without a drag: only the value
    EXPECT_EQ(k.actions[0].edit.kind, ProgramCommand::Kind::SetParameter);
    EXPECT_EQ(k.actions[0].edit.id, c.param);
  }
}

TEST(NattleKnob, DragsCoverTheRangeIn150Points) {
  Knob k(13);
  k.value = 0.2f;
  k.step();
  const auto edits = k.drag(-75.0f);
  // 75 of 150 points is half the range: 0.2 + 0.5. With Shift below the same drag counts a tenth,
  // 0.05, and from 0.9 the sum of 1.4 stops at 1.
  EXPECT_NEAR(k.value, 0.7f, 1e-4f);
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits.front().edit.kind, ProgramCommand::Kind::BeginGesture);
  EXPECT_EQ(edits.back().edit.kind, ProgramCommand::Kind::EndGesture);
  for (std::size_t i = 1; i + 1 < edits.size(); ++i)
    EXPECT_EQ(edits[i].edit.kind, ProgramCommand::Kind::SetParameter);

  k.value = 0.2f;
  k.step();
  k.drag(-75.0f, ui::Modifiers::shift_only());
  EXPECT_NEAR(k.value, 0.25f, 1e-4f);

  k.value = 0.9f;
  k.step();
  k.drag(-75.0f);
  EXPECT_EQ(k.value, 1.0f);  // clamped
}

TEST(NattleKnob, AnInvalidRangeOnlyHovers) {
  Knob k(13);
  k.config.min = 1.0f;
  k.config.max = 0.0f;
  k.step();
  k.drag(-75.0f);
  EXPECT_EQ(k.value, 0.5f);
  k.config.min = 0.0f;
  k.config.max = std::numeric_limits<float>::quiet_NaN();
  k.f.h.click_at(k.centre());
  k.step();
  k.f.h.click_at(k.centre());
  k.step();
  EXPECT_EQ(k.value, 0.5f);
  EXPECT_TRUE(k.actions.empty());
}

TEST(NattleValueField, DragSpeedPerPoint) {
  struct Case {
    unsigned param;
    float value, speed;
  };
  // Release switches speed at 24 ms, and Attack at exactly 24 already gets the upper 2.5. The Bass
  // speed follows the value: 2.28 is 2.4 % of 95 Hz, while the same share of 60 Hz, 1.44, is
  // raised to 2.
  const Case cases[] = {
      {16, 20.0f, 0.5f},                       // Release, below 24 ms
      {16, 180.0f, 2.5f},                      // Release
      {15, 24.0f, 2.5f},                       // Attack at 24 ms
      {3, 95.0f, 2.28f},                       // Bass frequency
      {3, 60.0f, 2.0f},   {13, -18.0f, 0.2f},  // Threshold (dB)
      {14, 4.0f, 0.2f},                        // Ratio
      {23, 100.0f, 2.5f},                      // Width (percent)
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(value_drag_speed(c.param, c.value), c.speed, 1e-5f)
        << fx::mixbus::param_info(c.param).name << " at " << c.value;
  }
}

}  // namespace
}  // namespace nattle::views

namespace nattle::views {
namespace {

// A dial cell drawn from a model. Unlike in Knob, step() does not clear actions, so edits pile up
// over frames until a test clears them; nor are they written back, so the model's patch keeps the
// value the test gave it.
struct Cell {
  ostrel::studio::testing::StudioFrame f{{300.0f, 300.0f}};
  FrameModel model;
  EditorActions actions;
  DialCell cell{13, {{50, 50}, {170, 250}}, 3};

  void step() {
    f.step([&](ui::Ui& ui) { show_dial_cell(ui, model, actions, cell, 2, true); });
  }
  ui::Vec2 knob() const {
    // Looks the knob up by the id it was drawn with, so step() has to come before the first call.
    return f.h.widget(ui::Id::from(kDialMemoryId).with_index(cell.param))->rect.center();
  }
  // Presses on the knob and moves `up` points upward; releases when asked.
  void drag_up(float up, bool release) {
    const ui::Vec2 at = knob();
    f.h.move_to(at);
    f.h.press();
    step();
    f.h.move_to({at.x, at.y - up});
    step();
    if (!release) return;
    f.h.release();
    step();
  }
};

TEST(NattleDialCell, EditsThePlainValueOutsideAPreview) {
  Cell c;
  c.model.patch.set_param(13, -30.0f);
  c.step();
  c.f.h.click_at(c.knob());
  c.step();
  c.f.h.click_at(c.knob());
  c.step();
  ASSERT_FALSE(c.actions.empty());
  EXPECT_EQ(c.actions.back().edit.kind, ProgramCommand::Kind::SetParameter);
  EXPECT_EQ(c.actions.back().edit.id, 13u);
  EXPECT_NEAR(c.actions.back().edit.value, -18.0f, 1e-4f);

  // Threshold at -24 dB; 30 points up move it by a fifth of its 48 dB range.
  c.model.patch.set_param(13, -24.0f);
  c.actions.clear();
  c.step();
  // 30 of 150 points is 0.2 of the range, 0.2 × 48 = 9.6 dB, hence -24 + 9.6 = -14.4. The single
  // move gives a single SetParameter between the two ends of the gesture.
  c.drag_up(30.0f, true);
  ASSERT_EQ(c.actions.size(), 3u);
  EXPECT_EQ(c.actions[0].edit.kind, ProgramCommand::Kind::BeginGesture);
  EXPECT_NEAR(c.actions[1].edit.value, -14.4f, 1e-3f);
  EXPECT_EQ(c.actions[2].edit.kind, ProgramCommand::Kind::EndGesture);
}

TEST(NattleDialCell, APreviewOfTheSuggestionIsDeaf) {
  Cell c;
  c.model.preview_state = 1;
  c.model.preview_side = true;
  c.step();
  c.drag_up(30.0f, true);
  EXPECT_TRUE(c.actions.empty());
  // The user's own version in a preview still edits.
  c.model.preview_side = false;
  c.step();
  // The edits must already be there while the button is held, so this drag is not released.
  c.drag_up(30.0f, false);
  EXPECT_FALSE(c.actions.empty());
}

TEST(NattleDialCell, DiameterRule) {
  struct Case {
    ui::Vec2 size;
    std::uint8_t group;
    unsigned param;
    float title, values, diameter;
  };
  // The title shrinks to 15 when the cell is both wide and short: 100 by 90 keeps 28. Each value
  // field takes 24. The 60 wide cell gets 52, 8 less than its width, although 200 - 28 - 24 leaves
  // 148 in height; the 20 wide one is raised to the floor of 30, and the first stops at the cap of
  // 94.
  const Case cases[] = {
      {{120, 200}, 0, 4, 28.0f, 48.0f, 94.0f},   // tall Tone cell, two fields, capped
      {{120, 140}, 0, 1, 15.0f, 24.0f, 84.0f},   // Input: one field
      {{120, 120}, 2, 13, 15.0f, 24.0f, 69.0f},  // wide and short: small title
      {{100, 90}, 2, 13, 28.0f, 24.0f, 30.0f},   // floor
      {{60, 200}, 2, 13, 28.0f, 24.0f, 52.0f},   // no wider than the cell allows
      {{20, 200}, 2, 13, 28.0f, 24.0f, 30.0f},
  };
  for (const Case& c : cases) {
    const DialCellLayout l =
        dial_cell_layout(ui::Rect::from_min_size({0, 0}, c.size), c.group, c.param);
    EXPECT_EQ(l.title, c.title) << c.size.x << "x" << c.size.y;
    EXPECT_EQ(l.values, c.values) << c.size.x << "x" << c.size.y;
    EXPECT_EQ(l.diameter, c.diameter) << c.size.x << "x" << c.size.y;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(dial_cell_layout({{0, 0}, {100, nan}}, 2, 13).diameter, 46.0f);
}

}  // namespace
}  // namespace nattle::views

namespace nattle::views {
namespace {

TEST(NattleKnob, KeysStepTheNormalizedValue) {
  Knob k(16);  // Release: logarithmic, the steps are equal in the normalized value
  k.value = 0.5f;
  k.step();
  k.f.h.click_at(k.centre());  // focus
  k.step();
  struct Case {
    ui::Key key;
    ui::Modifiers modifiers;
    float before, after;
  };
  const Case cases[] = {
      {ui::Key::home, {}, 0.5f, 0.0f},
      {ui::Key::end, {}, 0.5f, 1.0f},
      {ui::Key::arrow_up, {}, 0.5f, 0.51f},
      {ui::Key::arrow_left, ui::Modifiers::shift_only(), 0.5f, 0.498f},
      {ui::Key::page_down, {}, 0.5f, 0.45f},
      {ui::Key::arrow_up, ui::Modifiers::command_only(), 0.5f, 0.5f},  // Ctrl+Up: nothing
  };
  for (const Case& c : cases) {
    // Each case starts from its own value; the focus from the click above carries over.
    k.value = c.before;
    k.f.h.key_press(c.key, c.modifiers);
    k.step();
    EXPECT_NEAR(k.value, c.after, 1e-5f) << static_cast<int>(c.key);
  }
}

TEST(NattleValueField, DragsAtTheParametersSpeed) {
  // Release below and above 24 ms, Bass frequency on and above its 2 Hz floor: each
  // point moves the value by the speed at the value reached.
  struct Case {
    unsigned param;
    float value;
  };
  for (const Case c : {Case{16, 20.0f}, Case{16, 180.0f}, Case{3, 95.0f}, Case{3, 60.0f}}) {
    StudioFrame f{{300.0f, 100.0f}};
    FrameModel model;
    model.patch.set_param(c.param, c.value);
    EditorActions all;
    ui::Rect rect;
    // One frame, with its edits applied as the editor's dispatch would.
    const auto step = [&] {
      EditorActions actions;
      f.step([&](ui::Ui& ui) {
        const auto before = ui.cursor();
        show_value_field(ui, model, actions, c.param, false);
        // The field's rectangle is rebuilt from the cursor before drawing, the width used and a
        // height of 24, so one step() has to run before the pointer can be aimed at it.
        rect = {before, before + ui::Vec2{ui.min_rect().width(), 24.0f}};
      });
      // The field reads its value from the patch, so a frame's edits are written back before the
      // next one draws; otherwise the drag would not build on the value reached.
      for (const EditorAction& a : actions)
        if (a.edit.kind == ProgramCommand::Kind::SetParameter)
          model.patch.set_param(a.edit.id, a.edit.value);
      all.insert(all.end(), actions.begin(), actions.end());
    };
    step();
    const ui::Vec2 at = rect.center();
    f.h.move_to(at);
    f.h.press();
    step();
    f.h.move_to({at.x + 6.0f, at.y});  // past the drag threshold
    step();
    // The first six points may already have moved the value, so the last point is measured from
    // here and compared with the speed at this value, not at c.value.
    const float started = model.patch.param(c.param);
    f.h.move_to({at.x + 7.0f, at.y});
    step();
    EXPECT_NEAR(model.patch.param(c.param) - started, value_drag_speed(c.param, started), 1e-3f)
        << c.param << " at " << c.value;
    f.h.release();
    step();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().edit.kind, ProgramCommand::Kind::BeginGesture);
    EXPECT_EQ(all.back().edit.kind, ProgramCommand::Kind::EndGesture);
  }
}

}  // namespace
}  // namespace nattle::views

namespace nattle::views {
namespace {

TEST(NattleKnob, AFocusedKnobConsumesItsKeys) {
  Knob k(13);
  k.step();
  k.f.h.click_at(k.centre());
  k.step();
  // Starts true so that the false expected below can only come from the frame. The query has to
  // follow show_knob within the same frame, since it asks whether the knob has taken the key out
  // of the input; k.step() leaves no place for it.
  bool seen_after = true;
  k.f.h.key_press(ui::Key::end);
  k.f.step([&](ui::Ui& ui) {
    show_knob(ui, k.config);
    seen_after = ui.ctx().input().key_pressed(ui::Key::end);
  });
  EXPECT_EQ(k.value, 1.0f);
  EXPECT_FALSE(seen_after);
  // Ctrl+End is not the knob's: it stays for others.
  k.f.h.key_press(ui::Key::end, ui::Modifiers::command_only());
  k.f.step([&](ui::Ui& ui) {
    show_knob(ui, k.config);
    seen_after = ui.ctx().input().key_pressed(ui::Key::end);
  });
  EXPECT_TRUE(seen_after);
}

}  // namespace
}  // namespace nattle::views

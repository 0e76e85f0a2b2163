/*
 * Checks how a dial answers the keyboard, how the widgets describe their role, state and value,
 * and how edits travel to the host. The dial cases go through step_for, which plays three headless
 * frames: two to draw the dial and settle focus, and a third in which the held key becomes a step.
 * The description cases call plain functions and need no frame. The last case sends edits through
 * a road that queues them until a flush while an editor is attached and passes them on at once
 * after it is detached.
 */
#include "nattle/views/dial_keys.h"

#include <gtest/gtest.h>

#include "testing/plugin_fakes.h"
#include "ui/harness.h"
#include "vst3/abi/editor_edit_road.h"
#include "vst3/abi/handler_slot.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;

// The dial's step for one key press while it has (or lacks) keyboard focus.
DialStep step_for(ui::Key key, ui::Modifiers held, float value, bool focused = true,
                  unsigned param = mb::kAmount) {
  ui::Harness h;
  const ui::Id id = ui::Id::from("nat.dial").with("param", param);
  const ui::Rect box{{10, 10}, {60, 60}};
  // The dial is drawn once before focus is requested and once after, so the key press meets an id
  // that is already registered and, if asked for, focused.
  h.step([&](ui::Ui& ui) { ui.interact(box, id, ui::Sense::click_and_drag()); });
  if (focused) h.ctx().request_focus(id);
  h.step([&](ui::Ui& ui) { ui.interact(box, id, ui::Sense::click_and_drag()); });
  h.key_down(key, held);
  DialStep out;
  h.step([&](ui::Ui& ui) {
    ui.interact(box, id, ui::Sense::click_and_drag());
    out = dial_keyboard_steps(ui.ctx(), id, mb::param_info(param), false, value);
  });
  return out;
}

TEST(NattleDialKeys, FocusedDialStepsThroughItsRange) {
  const ui::Modifiers none{};
  const ui::Modifiers shift = ui::Modifiers::shift_only();
  const ui::Modifiers ctrl = ui::Modifiers::command_only();
  const ui::Modifiers alt{true, false, false, false, false};
  struct Case {
    ui::Key key;
    ui::Modifiers held;
    bool changed;
    float value;  // Amount: 0..150, from 100
  };
  // On the 150 wide range an arrow moves a hundredth (1.5), Shift cuts that to a fifth (0.3) and a
  // page key moves a twentieth (7.5). Ctrl, Alt and Enter must leave changed false as well as the
  // value alone.
  const Case cases[] = {
      {ui::Key::end, none, true, 150.0f},       {ui::Key::home, none, true, 0.0f},
      {ui::Key::arrow_up, none, true, 101.5f},  {ui::Key::arrow_right, none, true, 101.5f},
      {ui::Key::arrow_down, none, true, 98.5f}, {ui::Key::arrow_up, shift, true, 100.3f},
      {ui::Key::page_up, none, true, 107.5f},   {ui::Key::page_down, none, true, 92.5f},
      {ui::Key::arrow_up, ctrl, false, 100.0f}, {ui::Key::arrow_up, alt, false, 100.0f},
      {ui::Key::enter, none, false, 100.0f},
  };
  for (const Case& c : cases) {
    const DialStep s = step_for(c.key, c.held, 100.0f);
    EXPECT_EQ(s.changed, c.changed) << static_cast<int>(c.key);
    EXPECT_NEAR(s.value, c.value, 1e-3f) << static_cast<int>(c.key);
  }
}

TEST(NattleDialKeys, StepsFollowTheMappingAndNeedFocus) {
  // Release moves geometrically: one hundredth of ln(1200 / 20) up from 180 ms.
  const DialStep release = step_for(ui::Key::arrow_up, {}, 180.0f, true, mb::kRelease);
  // 180 × 60^0.01 is about 187.52 ms. A linear hundredth of the 1180 ms range would give 191.8,
  // far outside the tolerance.
  EXPECT_NEAR(release.value, 180.0f * std::pow(60.0f, 0.01f), 0.01f);
  // The top stays the top.
  EXPECT_EQ(step_for(ui::Key::arrow_up, {}, 150.0f).value, 150.0f);
  const DialStep unfocused = step_for(ui::Key::end, {}, 100.0f, false);
  EXPECT_FALSE(unfocused.changed);
  EXPECT_EQ(unfocused.value, 100.0f);
}

TEST(NattleDialKeys, DescriptionsOfDialsAndWidgets) {
  const mb::ParamInfo amount = mb::param_info(mb::kAmount);
  const ui::WidgetInfo dial = dial_info("Amount", 120.0f, amount);
  EXPECT_EQ(dial.kind, ui::Role::slider);
  EXPECT_TRUE(dial.enabled);
  EXPECT_EQ(dial.label, "Amount");
  EXPECT_EQ(dial.value, 120.0);
  EXPECT_EQ(dial_info("Amount", std::nanf(""), amount).value, 100.0);  // the default
  // A value past the range is clamped to it, here 900 to 150, whereas the NaN above falls back to
  // the default.
  EXPECT_EQ(dial_info("Amount", 900.0f, amount).value, 150.0);
  // A Tone node drawn while the editor is disabled.
  const ui::WidgetInfo node = slider_info(false, "Bass", 3.0);
  EXPECT_EQ(node.kind, ui::Role::slider);
  EXPECT_FALSE(node.enabled);
  EXPECT_EQ(playback_position_label("Playback position", "0:01.5", "3:20"),
            "Playback position  0:01.5 / 3:20");
  EXPECT_EQ(playback_position_label("Playback position", "", " x "), "Playback position   /  x ");
}

TEST(NattleDialKeys, RolesOfTheOtherWidgets) {
  struct Case {
    const char* what;
    ui::WidgetInfo info;
    ui::Role role;
    bool enabled;
    // Unset means the widget reports no on/off state at all, which differs from false, a switch
    // that is off.
    std::optional<bool> selected;
  };
  const Case cases[] = {
      {"picture", picture_info("Stereo by frequency"), ui::Role::label, true, std::nullopt},
      {"switch on", section_switch_info(true, "Tone", true), ui::Role::button, true, true},
      {"switch off, editor disabled", section_switch_info(false, "Tone", false), ui::Role::button,
       false, false},
      {"active toggle", meter_toggle_info(true, "Peak"), ui::Role::button, true, std::nullopt},
      {"idle toggle", meter_toggle_info(false, "Peak"), ui::Role::label, true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.info.kind, c.role) << c.what;
    EXPECT_EQ(c.info.enabled, c.enabled) << c.what;
    EXPECT_EQ(c.info.selected, c.selected) << c.what;
    EXPECT_FALSE(c.info.value.has_value()) << c.what;
  }
}

TEST(NattleHostEdits, QueuedEditsArriveInOrderAtTheNextFlush) {
  using vst3::abi::HostEdit;
  auto slot = std::make_shared<vst3::abi::ComponentHandlerSlot>();
  auto* handler = new plugin_fakes::CountingHandler;
  // The slot holds the handler from here on; the raw pointer only reads what arrived and is valid
  // as long as the slot keeps it.
  slot->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::adopt(handler->handler());
  // With merging off both Performs on parameter 4 must arrive, and four edits stay far below the
  // capacity, so nothing is dropped and the whole list can be compared.
  vst3::abi::EditorEditRoad road(slot, {.capacity = 64,
                                        .overflow = vst3::abi::HostEditRules::Overflow::DropOldest,
                                        .merge_performs = false,
                                        .initial_room = 8});
  const std::vector<HostEdit> edits{{HostEdit::Kind::Begin, 4, 0.0},
                                    {HostEdit::Kind::Perform, 4, 0.25},
                                    {HostEdit::Kind::Perform, 4, 0.5},
                                    {HostEdit::Kind::End, 4, 0.0}};
  road.attached(true);  // the editor draws on its own thread: edits wait
  for (const HostEdit& e : edits) send_host_edit(road, e);
  EXPECT_TRUE(handler->edits.empty());
  road.flush();
  EXPECT_EQ(handler->edits, edits);

  road.detached();  // on the host's ui thread: at once
  send_host_edit(road, edits[1]);
  // Four flushed edits plus the direct one, with no second flush. The assertion ends the test
  // before back() could be called on an empty list.
  ASSERT_EQ(handler->edits.size(), 5u);
  EXPECT_EQ(handler->edits.back(), edits[1]);
}

}  // namespace
}  // namespace nattle::views

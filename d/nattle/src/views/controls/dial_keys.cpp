/*
 * Turns key presses into new dial values, builds the widget records that describe controls to a
 * screen reader, and passes edits on to the plug-in host. For keys, dial_key_step picks one step
 * from the frame's input and dial_keyboard_steps applies it to the value of the focused dial. The
 * record builders depend on their arguments alone, and no state is kept between calls.
 */
#include "nattle/views/dial_keys.h"

#include <cmath>

#include "ostrel/accessibility/descriptions.h"
#include "ui/context.h"
#include "ui/input.h"
#include "ui/response.h"
#include "vst3/abi/editor_edit_road.h"

namespace nattle::views {
namespace {

constexpr float kArrowStep = 0.01f;
constexpr float kFineArrowStep = 0.002f;
constexpr float kPageStep = 0.05f;
constexpr float kJumpStep = 10.0f;  // Home and End: past either end of any range
// Tells a jump from an ordinary step. It must stay above kPageStep (0.05) and below kJumpStep
// (10), or a page key would jump to the end or Home and End would count as plain steps.
constexpr float kToEnd = 5.0f;

// Shift refines the arrows only; the page keys and the jumps keep their size. No value means the
// key is not a dial key.
std::optional<float> step_of(ui::Key key, bool fine) {
  const float arrow = fine ? kFineArrowStep : kArrowStep;
  switch (key) {
    case ui::Key::arrow_up:
    case ui::Key::arrow_right:
      return arrow;
    case ui::Key::arrow_down:
    case ui::Key::arrow_left:
      return -arrow;
    case ui::Key::page_up:
      return kPageStep;
    case ui::Key::page_down:
      return -kPageStep;
    case ui::Key::home:
      return -kJumpStep;
    case ui::Key::end:
      return kJumpStep;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The first usable press of the frame wins, and later presses in the same frame add nothing. A
// press with Alt, Ctrl or Command held is skipped, which leaves shortcuts alone; Shift passes, as
// it selects the fine step.
std::optional<float> dial_key_step(const ui::InputState& input) {
  for (const ui::Event& event : input.events) {
    if (event.kind != ui::EventKind::key || !event.pressed) continue;
    const ui::Modifiers& held = event.modifiers;
    if (held.alt || held.ctrl || held.command || held.mac_cmd) continue;
    if (auto step = step_of(event.key, held.shift)) return step;
  }
  return std::nullopt;
}

// Without focus or a dial key, the caller's changed and value come back untouched, so a pointer
// change made earlier in the frame survives.
DialStep dial_keyboard_steps(const ui::Context& ctx, ui::Id id, const DialRange& range,
                             bool changed, float value) {
  if (!ctx.has_focus(id)) return {changed, value};
  const std::optional<float> step = dial_key_step(ctx.input());
  if (!step) return {changed, value};
  // Home gives -10, which is below -5, so the result is range.min itself, with no trip through the
  // normalized scale.
  if (*step <= -kToEnd) return {true, range.min};
  if (*step >= kToEnd) return {true, range.max};
  // The step is a share of the normalized range, not plain units: from normalized 0.50 an arrow
  // aims at 0.51, with Shift at 0.502.
  return {true, range.from_normalized(range.to_normalized(value) + *step)};
}

ui::WidgetInfo dial_info(std::string_view label, float value, const DialRange& range) {
  // sanitize: a non-finite value becomes the default, then everything is clamped.
  return slider_info(true, label, range.sanitize(value));
}

ui::WidgetInfo slider_info(bool enabled, std::string_view label, double value) {
  ui::WidgetInfo info;
  info.kind = ui::Role::slider;
  info.enabled = enabled;
  info.label = std::string(label);
  info.value = value;
  return info;
}

namespace {
ui::WidgetInfo named(ui::Role role, std::string_view label) {
  ui::WidgetInfo info;
  info.kind = role;
  info.label = std::string(label);
  return info;
}
}  // namespace

ui::WidgetInfo picture_info(std::string_view label) {
  // The toolkit's tree has no image role: a picture is read out as its caption.
  return named(ui::Role::label, label);
}

ui::WidgetInfo section_switch_info(bool enabled, std::string_view label, bool on) {
  return ostrel::button_info_with_state(enabled, label, on);
}

// An inactive meter is announced as plain text, so that it is not offered as something to press.
ui::WidgetInfo meter_toggle_info(bool active, std::string_view label) {
  return active ? ostrel::button_info(true, label, false) : label_info(label);
}

ui::WidgetInfo label_info(std::string_view label) {
  return named(ui::Role::label, label);
}

// Caption "Take", elapsed "0:12" and total "3:40" give "Take  0:12 / 3:40", with two spaces after
// the caption.
std::string playback_position_label(std::string_view caption, std::string_view elapsed,
                                    std::string_view total) {
  std::string out(caption);
  out.append("  ").append(elapsed).append(" / ").append(total);
  return out;
}

void describe_dial(const ui::Response& response, std::string_view label, float value,
                   const DialRange& range) {
  // The lambda refers to this call's arguments, so it must not be kept after the call returns.
  ostrel::describe(response, [&] { return dial_info(label, value, range); });
}

// The edit's parameter field is not always a parameter id: Restart hands it to restart_component
// as an integer, and ProgramChosen sends both parameter and value as integers.
void send_host_edit(vst3::abi::EditorEditRoad& road, const vst3::abi::HostEdit& edit) {
  using Kind = vst3::abi::HostEdit::Kind;
  switch (edit.kind) {
    case Kind::Begin:
      road.begin_edit(edit.parameter);
      break;
    case Kind::Perform:
      road.perform_edit(edit.parameter, static_cast<float>(edit.value));
      break;
    case Kind::End:
      road.end_edit(edit.parameter);
      break;
    case Kind::Restart:
      road.restart_component(static_cast<vst3::abi::int32>(edit.parameter));
      break;
    case Kind::ProgramChosen:
      road.program_chosen(static_cast<vst3::abi::int32>(edit.parameter),
                          static_cast<vst3::abi::int32>(edit.value));
      break;
  }
}

}  // namespace nattle::views

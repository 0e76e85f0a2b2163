#include "dials.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "ostrel/components/value_stepper.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using fx::mixbus::ParamUnit;

constexpr float kLabelHeight = 15.0f, kLargeLabelHeight = 28.0f;
constexpr float kKnobBottomRoom = 6.0f;
constexpr float kDbDragSpeed = 0.2f;
constexpr float kHzDragShare = 0.024f, kHzDragFloor = 2.0f;
constexpr float kShortMs = 24.0f, kShortMsSpeed = 0.5f;
constexpr float kDefaultDragSpeed = 2.5f;
constexpr float kFieldMaxWidth = 106.0f, kFieldMinWidth = 44.0f, kFieldRoom = 4.0f;
// The kit's field with its two buttons is never narrower than this; a narrower cell
// shows the field without buttons (drag or type into the value).
constexpr float kButtonsFieldWidth = 84.0f;
// The kit's number field drags by a fifth of its step per point.
constexpr float kStepperDragShare = 0.2f;
// Points between a value and each of the buttons' dividers: a text that touched them
// would read as part of the − and +.
constexpr float kValueClearance = 4.0f;

// The field's digits and unit text by unit.
struct FieldText {
  std::size_t decimals;
  const char* unit;
};
FieldText field_text(const fx::mixbus::ParamInfo& info) {
  switch (info.unit) {
    case ParamUnit::Db:
      return {1, " dB"};
    case ParamUnit::Hz:
      return {0, " Hz"};
    case ParamUnit::Ms:
      return {1, " ms"};
    case ParamUnit::Ratio:
      return {1, ":1"};
    case ParamUnit::Percent:
      return {0, "%"};
    case ParamUnit::Switch:
      break;
  }
  return {0, ""};
}

bool valid_range(const KnobConfig& c) {
  return std::isfinite(c.min) && std::isfinite(c.max) && c.min <= c.max;
}

float knob_width(const KnobConfig& c) {
  if (c.width && c.overlay) return *c.width;
  return c.accent ? std::max(c.diameter + 8.0f, 48.0f) : std::max(c.diameter + 22.0f, 64.0f);
}

// The value this frame's pointer input gives, if any.
std::optional<float> pointer_value(ui::Ui& ui, const KnobConfig& c, const ui::Response& r) {
  if (r.double_clicked && c.reset) return std::clamp(*c.reset, c.min, c.max);
  if (r.dragged_by(ui::PointerButton::primary) || r.drag_started_by(ui::PointerButton::primary)) {
    ui.ctx().set_cursor_icon(ui::CursorIcon::resize_vertical);
    const ui::PointerState& pointer = ui.ctx().input().pointer;
    // The movement before the drag threshold was passed counts too.
    const ui::Vec2 delta = r.drag_started && pointer.pos && pointer.press_origin
                               ? *pointer.pos - *pointer.press_origin
                               : r.drag_delta;
    const bool fine = ui.ctx().input().modifiers.shift;
    return std::clamp(knob_drag_value(*c.value, c.max - c.min, delta, fine), c.min, c.max);
  }
  return std::nullopt;
}

void paint_knob(ui::Ui& ui, const KnobConfig& c, const ui::Response& r, float label) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const float span = c.max - c.min;
  const float norm = span > 0.0f ? (*c.value - c.min) / span : 0.5f;
  ostrel::studio::paint_studio_knob(ui.painter(), r.rect, theme, c.title, theme.text, label,
                                    c.diameter, std::isfinite(norm) ? norm : 0.5f,
                                    c.origin.value_or(0.5f), c.origin.has_value(), c.accent,
                                    c.overlay, r.hovered, r.dragged, r.has_focus, c.value_text,
                                    c.text_width.value_or(r.rect.width()), false, nullptr);
}

}  // namespace

float knob_drag_value(float value, float span, ui::Vec2 delta, bool fine) {
  const float points = kKnobDragPoints * (fine ? kKnobFineFactor : 1.0f);
  return value + span * (kKnobSidewaysWeight * delta.x - delta.y) / points;
}

ui::Response show_knob(ui::Ui& ui, const KnobConfig& c) {
  const float label = c.title.empty() ? 0.0f : c.large_label ? kLargeLabelHeight : kLabelHeight;
  const ui::Vec2 size{knob_width(c), c.diameter + label + kKnobBottomRoom};
  const bool valid = valid_range(c) && c.value != nullptr;
  const ui::Rect rect = ui.allocate_space(size);
  ui::Response r = ui.interact(rect, ui::Id::from(kDialMemoryId).with_index(c.param),
                               valid ? ui::Sense::click_and_drag() : ui::Sense::hover());
  if (valid) {
    std::optional<float> next = pointer_value(ui, c, r);
    // Keys step the knob's own (normalized, linear) range.
    const DialRange range{.min = c.min, .max = c.max};
    const DialStep keys =
        dial_keyboard_steps(ui.ctx(), r.id, range, next.has_value(), next.value_or(*c.value));
    if (keys.changed && r.has_focus) {
      next = keys.value;
      // The focused knob took the key: no other widget of this pass acts on it.
      for (const ui::Key key :
           {ui::Key::arrow_up, ui::Key::arrow_down, ui::Key::arrow_left, ui::Key::arrow_right,
            ui::Key::page_up, ui::Key::page_down, ui::Key::home, ui::Key::end})
        ui.ctx().input_mut().consume_key_presses(key);
    }
    if (next && std::isfinite(*next) && *next != *c.value) {
      *c.value = *next;
      r.mark_changed();
    }
  }
  if (c.value) paint_knob(ui, c, r, label);
  return r;
}

float value_drag_speed(unsigned param, float value) {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(param);
  switch (info.unit) {
    case ParamUnit::Db:
    case ParamUnit::Ratio:
      return kDbDragSpeed;
    case ParamUnit::Hz:
      return std::max(kHzDragShare * value, kHzDragFloor);
    case ParamUnit::Ms:
      return value < kShortMs ? kShortMsSpeed : kDefaultDragSpeed;
    case ParamUnit::Percent:
    case ParamUnit::Switch:
      break;
  }
  return kDefaultDragSpeed;
}

namespace {

// The widest of the field's texts over the parameter's range (at either end and at the
// value now), so that the field keeps its form while the value moves.
float widest_field_text(ui::Ui& ui, const ostrel::ValueStepper32& field,
                        const std::function<std::string(float)>& text_of, float value) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::FontId font{ostrel::value_field_metrics(field.size, theme.comfortable).text_size,
                        "proportional"};
  float widest = 0.0f;
  for (const double v : {field.min, field.max, double(value)})
    widest = std::max(widest, ostrel::text_width(ui.ctx(), text_of(float(v)), font));
  return widest;
}

// The field with its − and + buttons where the widest text fits between them with room
// to spare; otherwise the buttonless form across the cell's width, the number alone
// when the whole text does not fit in that either.
void fit_value_field(ui::Ui& ui, const FrameModel& model, unsigned param, float value,
                     ostrel::ValueStepper32& field) {
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  const auto display = [&](float v) { return components::format_param_value(catalog, param, v); };
  field.text = display(value);
  const float room = ui.available_size().x - kFieldRoom;
  if (room >= kButtonsFieldWidth) {
    field.width = std::max(std::min(room, kFieldMaxWidth), kFieldMinWidth);
    const float between =
        ostrel::stepper_value_room(ostrel::stepper_width(field.width, ui.available_size().x));
    if (widest_field_text(ui, field, display, value) + 2.0f * kValueClearance <= between) return;
  }
  field.width = std::max(room, 1.0f);
  field.label = std::string(components::localized_param_name(catalog, param));
  field.value_text = *field.text;
  if (widest_field_text(ui, field, display, value) > field.width) {
    const ostrel::Language language = ostrel::active_language(ui.ctx());
    field.text = ostrel::stepper_value_text(value, field.decimals, "", language);
  }
}

}  // namespace

void show_value_field(ui::Ui& ui, const FrameModel& model, EditorActions& actions, unsigned param,
                      bool alternate) {
  const fx::mixbus::ParamInfo info = fx::mixbus::param_info(param);
  float value = model.patch.param(param);
  const FieldText text = field_text(info);
  ostrel::ValueStepper32 field;
  field.id_source = "value" + std::to_string(param);
  field.value = &value;
  field.min = info.min;
  field.max = info.max;
  field.step = value_drag_speed(param, value) / kStepperDragShare;
  field.decimals = text.decimals;
  field.unit = text.unit;
  field.size = alternate ? ostrel::ValueFieldSize::Small : ostrel::ValueFieldSize::Theme;
  fit_value_field(ui, model, param, value, field);
  const ui::Response r = field.show(ui);
  // The kit's field reports only changes; a change while the press that began on the
  // field is held opens a gesture, the release closes it.
  struct FieldGesture {
    bool active = false;
  };
  const ui::PointerState& pointer = ui.ctx().input().pointer;
  const bool held = pointer.is_down(ui::PointerButton::primary) && pointer.press_origin &&
                    r.rect.contains(*pointer.press_origin);
  FieldGesture& gesture =
      ui.ctx().memory().get_or_insert(ui.make_id("value").with_index(param), FieldGesture{});
  ui::Response edits = r;
  edits.drag_started = held && r.changed && !gesture.active;
  edits.drag_stopped = gesture.active && !held;
  gesture.active = (gesture.active || edits.drag_started) && held;
  edit_actions_from_response(edits, actions, param, value);
}

void edit_actions_from_response(const ui::Response& response, EditorActions& actions,
                                unsigned param, float plain_value) {
  using K = ProgramCommand::Kind;
  if (response.drag_started) {
    actions.push_back(EditorAction::edit_program({.kind = K::BeginGesture, .id = param}));
  }
  if (response.changed) {
    actions.push_back(
        EditorAction::edit_program(ProgramCommand::set_parameter(param, plain_value)));
  }
  if (response.drag_stopped) {
    actions.push_back(EditorAction::edit_program({.kind = K::EndGesture, .id = param}));
  }
}

}  // namespace nattle::views

/*
 * Edits a float or double through minus and plus buttons, a sideways drag or typed text. show()
 * takes one of two routes: a box with buttons or, when a label is set, the value without them. A
 * TypedText entry in the context's memory marks that typing is under way: a click on the value
 * creates it, and Enter, leaving, Escape or a button press removes it. Button presses are handled
 * before the value area, as they commit the typed text and then step from it. Both forms report a
 * change by comparing the value with its copy from the start of the frame.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/invariant.h"
#include "base/utf8.h"
#include "ostrel/animation/transition.h"
#include "ostrel/components/text_field.h"
#include "ostrel/components/value_stepper.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/numeric.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/drag_value.h"
#include "ui/memory.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Used both by the layout in show() and by the arithmetic in stepper_value_room(), which have to
// agree.
constexpr float kButtonWidth = 24.0f;
// The value area's gap to each button's divider, points.
constexpr float kValueAreaInset = 1.0f;
constexpr float kIconSide = 12.5f;
// A disabled button's glyph keeps this much of the text colour (all four channels).
constexpr float kDisabledIconShade = 0.35f;

// What the value area keeps while it is typed into.
struct TypedText {
  // The raw text, parsed on commit, so half-typed input such as "-" doesn't touch the value.
  std::string text;
  // Set with the first focus request, so that the editor doesn't pull the focus back in later
  // frames when the user leaves it.
  bool focus_requested = false;
};

}  // namespace

// The shortest plain decimal that reads back as the same double, without an exponent: 0.1 gives
// "0.1" and 1e21 gives a 1 and 21 zeros. The longest results, for tiny negative values, stay under
// 330 characters and so fit the buffer.
std::string number_text(double value) {
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (r.ec != std::errc{}) return std::to_string(value);
  return std::string(buffer, r.ptr);
}

std::string stepper_value_text(double value, std::size_t decimals, std::string_view unit,
                               base::Language language) {
  std::string text = ostrel::format_value(value, decimals, "", false);
  // The separator is changed before the unit is added, so a point inside the unit stays as it is.
  text = ostrel::localize_decimal_separator(language, std::move(text));
  text += unit;
  return text;
}

// Drops white space and maps the minus sign U+2212 and the comma to their ASCII number forms;
// other characters are copied whole. "−1 234,5" becomes "-1234.5". A comma is always read as a
// decimal mark, so "1,000" becomes "1.000".
std::string normalize_typed_number(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Step step = base::decode_utf8_step(text, i);
    const char32_t c = step.code_point;
    if (!base::is_white_space(c)) {
      if (c == 0x2212)
        out.push_back('-');
      else if (c == U',')
        out.push_back('.');
      else
        out.append(text.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

// An empty result means the toolkit's parser didn't accept the text; commit_typed() then leaves
// the value alone.
std::optional<double> parse_typed_value(std::string_view text) {
  return ui::parse_typed_number(text);
}

double stepper_clamp(double value, double min, double max) {
  // Written as a negation so that a NaN bound is caught too, since comparisons with NaN are false.
  // std::clamp requires min not to exceed max.
  if (!(min <= max)) {
    // Static, so the text stays valid after this function is left.
    static char message[160];
    std::snprintf(message, sizeof message, "min > max, or either was NaN. min = %g, max = %g", min,
                  max);
    base::fail_invariant(message);
  }
  // A NaN value comes back as NaN, which is why the callers test the result with isfinite before
  // they store it.
  return std::clamp(value, min, max);
}

ValueFieldMetrics value_field_metrics(ValueFieldSize size, bool comfortable) {
  switch (size) {
    case ValueFieldSize::Small:
      return {24.0f, 12.0f, 4.0f};
    case ValueFieldSize::Medium:
      return {28.0f, 13.0f, 4.0f};
    case ValueFieldSize::Large:
      return {34.0f, 13.5f, 5.0f};
    case ValueFieldSize::Theme:
      // Theme has no metrics of its own: it leaves the switch and takes a height of 28 or 24
      // points from the theme's density.
      break;
  }
  return {comfortable ? 28.0f : 24.0f, 12.0f, 4.0f};
}

float stepper_width(float wanted, float available) {
  // The lower limit wins over the available room: a wish of 50 in 200 points gives 88, and in 60
  // points it gives 84, wider than the room.
  return std::max(std::min(std::max(wanted, 88.0f), available), 84.0f);
}

float stepper_value_room(float width) {
  // A width of 88 leaves 88 - 48 - 2 = 38 points; at 50 or less nothing is left and the result is
  // 0.
  return std::max(width - 2.0f * kButtonWidth - 2.0f * kValueAreaInset, 0.0f);
}

float labelled_value_width(float wanted, float available) {
  // NaN means no particular wish and takes the whole available width. Other wishes are capped by
  // it, and the result is at least 1 point.
  return std::max(std::isnan(wanted) ? available : std::min(wanted, available), 1.0f);
}

template <class T>
std::pair<ui::Response, ui::Response> stepper_buttons(ui::Ui& ui,
                                                      const BasicValueStepper<T>& config,
                                                      ui::Rect left, ui::Rect right, bool enabled) {
  // Made from the same source as the base id in begin_frame(), and extended by the same salt
  // below, so it finds the editor's entry.
  const ui::Id base_id = ui.make_id(config.id_source);
  const double value = *config.value;
  // The typed text may lie away from a limit that the stored value has reached, so both buttons
  // stay live while typing. With a maximum of 10, a value of 10 and "5" typed, plus can still be
  // pressed and, with a step of 1, gives 6. strict_buttons turns this off.
  const bool typing = !config.strict_buttons &&
                      ui.ctx().memory().contains<TypedText>(base_id.with("native-editor-id"));
  const bool dec_on = enabled && (value > config.min || typing);
  const bool inc_on = enabled && (value < config.max || typing);
  const base::Language language = ostrel::active_language(ui.ctx());
  const std::string dec_tip =
      config.decrease_tooltip.value_or(std::string(ostrel::kit_text(language, "value.decrease")));
  const std::string inc_tip =
      config.increase_tooltip.value_or(std::string(ostrel::kit_text(language, "value.increase")));
  auto button = [&](ui::Rect rect, bool on, std::string_view salt, const std::string& tip) {
    // A button that is off is still registered for hovering under the same id, so it keeps its
    // tooltip.
    ui::Response r = on ? ui.interact(rect, base_id.with(salt), ui::Sense::click_only())
                        : ui.interact(rect, base_id.with(salt), ui::Sense::hover());
    r.widget_info([&] {
      ui::WidgetInfo info;
      info.kind = ui::Role::button;
      info.label = tip;
      info.enabled = on;
      return info;
    });
    if (!on) r.clicked_primary = false;
    ui::show_tooltip_text(r, tip);
    return r;
  };
  return {button(left, dec_on, "dec", dec_tip), button(right, inc_on, "inc", inc_tip)};
}

namespace {

// The decrease and increase buttons' responses.
using StepperButtons = std::pair<ui::Response, ui::Response>;

// What the stepper shows of its value: the caller's text, else the number and unit.
template <class T>
std::string shown_text(const BasicValueStepper<T>& s, base::Language language) {
  return s.text ? *s.text : stepper_value_text(*s.value, s.decimals, s.unit, language);
}

// One frame of a stepper: the ids it keeps its typed text under and its value area.
struct StepperFrame {
  ui::Id base_id;
  ui::Id editor_id;  // the typed text's
  ui::Id centre_id;
  ui::Rect centre;     // the value area, inset from the buttons and the frame
  double start = 0.0;  // the value before this frame
  bool enabled = true;
};

// Has to run before anything changes the value, because start serves both Escape and the change
// test. The centre rectangle is left for the caller to fill in.
template <class T>
StepperFrame begin_frame(ui::Ui& ui, const BasicValueStepper<T>& s) {
  StepperFrame f;
  f.base_id = ui.make_id(s.id_source);
  f.editor_id = f.base_id.with("native-editor-id");
  f.centre_id = f.base_id.with("center");
  f.start = *s.value;
  f.enabled = ui.is_enabled();
  return f;
}

// Typed text into the stepper's value.
template <class T>
void commit_typed(ui::Memory& memory, const BasicValueStepper<T>& s, ui::Id editor_id) {
  // Taking the entry out ends the typing whether or not the text parses; with unreadable text the
  // value stays as it was.
  if (auto typed = memory.take<TypedText>(editor_id)) {
    if (auto parsed = parse_typed_value(typed->text)) *s.value = static_cast<T>(*parsed);
  }
}

// The value area while typing: a text field that takes the focus once; Escape
// restores the value, Enter or leaving commits. True while it has the focus.
template <class T>
bool show_typed_editor(ui::Ui& ui, const BasicValueStepper<T>& s, const StepperFrame& f) {
  ui::Context& ctx = ui.ctx();
  ui::Memory& memory = ctx.memory();
  TypedText& typed = memory.get_or_insert<TypedText>(f.editor_id, {});
  // The field edits this local copy, which is written back to memory after it has been shown.
  std::string text = typed.text;
  ui::Ui field = ui.child(f.centre, ui::Layout::left_to_right(ui::Align::center), "center-edit");
  const ostrel::TextFieldResponse edit = ostrel::TextField(f.centre_id.value(), text)
                                             .desired_width(f.centre.width())
                                             .height(f.centre.height())
                                             .show(field);
  const ui::Id field_id = edit.response.id;
  if (!typed.focus_requested) {
    ctx.request_focus(field_id);
    memory.get_or_insert<TypedText>(f.editor_id, {}).focus_requested = true;
  }
  // Stored before Enter and loss of focus are looked at, since commit_typed() parses the text in
  // memory and would otherwise miss this frame's input.
  memory.get_or_insert<TypedText>(f.editor_id, {}).text = text;
  const bool focused = edit.response.has_focus;
  // Tested before the commit, so a frame with both Escape and Enter discards the text.
  if (focused && ctx.input().key_pressed(ui::Key::escape)) {
    memory.remove<TypedText>(f.editor_id);
    *s.value = static_cast<T>(f.start);
  } else if (edit.enter_pressed || edit.response.lost_focus) {
    commit_typed(memory, s, f.editor_id);
  }
  ui::show_tooltip_text(edit.response, text);
  return focused;
}

// The value area otherwise: a sideways drag scrubs the value, a click starts typing.
template <class T>
ui::Response show_value_area(ui::Ui& ui, const BasicValueStepper<T>& s, const StepperFrame& f,
                             const std::string& shown, base::Language language) {
  ui::Response area = ui.interact(f.centre, f.centre_id,
                                  f.enabled ? ui::Sense::click_and_drag() : ui::Sense::hover());
  area.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::slider;
    info.value = *s.value;
    info.label = s.label.value_or(shown);
    // With a label, the label names the slider and the value's text is passed separately; without
    // one, the shown text is the name.
    if (s.label) info.current_text_value = s.value_text;
    info.enabled = f.enabled;
    return info;
  });
  if (area.dragged && area.drag_delta.x != 0.0f) {
    // A drag moves the value by a fifth of a step per point: with a step of 0.5, dragging 10
    // points to the right adds 1.
    const double next = stepper_clamp(
        *s.value + 0.2 * s.step * static_cast<double>(area.drag_delta.x), s.min, s.max);
    if (std::isfinite(next)) *s.value = static_cast<T>(next);
  } else if (area.clicked_primary) {
    // Typing starts from the full number, without unit or rounding to the shown decimals. The
    // false lets the editor ask for focus when it is first shown.
    ui.ctx().memory().write<TypedText>(f.editor_id, {number_text(*s.value), false});
  }
  ui::show_tooltip_text(
      area, s.hint ? std::string_view(*s.hint) : ostrel::kit_text(language, "value.edit_hint"));
  return area;
}

// The value centred in the value area, unless it is being typed into.
template <class T>
void paint_value_text(ui::Ui& ui, const ostrel::Theme& theme, const BasicValueStepper<T>& s,
                      const StepperFrame& f, base::Language language, ui::Color32 colour) {
  ui::Context& ctx = ui.ctx();
  // Also true in the frame whose click has just started the typing, so the value isn't painted in
  // that one either.
  if (ctx.memory().contains<TypedText>(f.editor_id)) return;
  const ostrel::LaidOutText text = ostrel::layout_single_line(
      ctx, shown_text(s, language),
      {value_field_metrics(s.size, theme.comfortable).text_size, "proportional"});
  ostrel::paint_laid_out_text(
      ui.painter(),
      {f.centre.center().x - text->size.x * 0.5f, f.centre.center().y - text->size.y * 0.5f}, text,
      colour);
}

// The box (glowing while focused), the hovered buttons' fills, the dividers, the
// outline, the buttons' glyphs and, unless typing, the value.
template <class T>
void paint_stepper(ui::Ui& ui, const ostrel::Theme& theme, const BasicValueStepper<T>& s,
                   const StepperFrame& f, ui::Rect r, ui::Rect left, ui::Rect right,
                   const StepperButtons& buttons, bool focused, base::Language language) {
  ui::Context& ctx = ui.ctx();
  const ui::Painter painter = ui.painter();
  const float radius = value_field_metrics(s.size, theme.comfortable).corner_radius;
  const float focus = ostrel::animate_bool_themed(theme, ctx, f.base_id.with("focus"), focused,
                                                  0.14f, ostrel::Easing::Linear);
  const ui::Color32 frame = theme.surface.lerp_to(theme.border, 0.34f)
                                .lerp_to(theme.text_muted, theme.dark ? 0.45f : 0.55f)
                                .lerp_to(theme.accent, focus);
  // Below this threshold the glow would have an alpha under 1 of 255, so it is skipped. At half
  // focus the alpha is 19.
  if (focus > 0.02f && f.enabled) {
    const ui::Color32 glow = ui::Color32::from_rgba_unmultiplied(
        frame.r, frame.g, frame.b,
        static_cast<std::uint8_t>(std::min(std::round(focus * 38.0f), 255.0f)));
    painter.rect_stroke(r.expand(1.5f), ui::CornerRadius::same(radius + 2.0f), {3.0f, glow},
                        ui::StrokeKind::outside);
  }
  painter.rect_filled(r, ui::CornerRadius::same(radius), theme.raised);
  // stepper_buttons() gives a button the click sense just when it is on, so the sense tells here
  // whether to light it and how to shade its glyph.
  auto live = [](const ui::Response& b) { return b.enabled && b.sense.click; };
  // Only the box's outer corners are rounded: left ones for decrease, right ones for increase.
  auto highlight = [&](ui::Rect rect, const ui::Response& b, ui::CornerRadius outer) {
    if (live(b) && (b.hovered || b.has_focus))
      painter.rect_filled(rect.shrink(1.0f), outer, theme.hover);
  };
  highlight(left, buttons.first, {radius, 0.0f, radius, 0.0f});
  highlight(right, buttons.second, {0.0f, radius, 0.0f, radius});
  const ui::Color32 divider = theme.raised.lerp_to(frame, 0.32f);
  painter.line_segment({left.max.x, r.min.y + 5.0f}, {left.max.x, r.max.y - 5.0f}, {1.0f, divider});
  painter.line_segment({right.min.x, r.min.y + 5.0f}, {right.min.x, r.max.y - 5.0f},
                       {1.0f, divider});
  // Painted after the fills so that they can't cover the outline.
  painter.rect_stroke(r, ui::CornerRadius::same(radius), {focused ? 1.5f : 1.0f, frame});
  auto glyph = [&](ui::Rect rect, ostrel::Icon icon, bool on) {
    const ui::Vec2 half{kIconSide * 0.5f, kIconSide * 0.5f};
    const ui::Rect square = ui::Rect::from_min_size(rect.center() - half, {kIconSide, kIconSide});
    ostrel::paint_icon(icon, painter, square,
                       on ? theme.text : theme.text.multiply(kDisabledIconShade));
  };
  glyph(left, ostrel::Icon::Minus, live(buttons.first));
  glyph(right, ostrel::Icon::Plus, live(buttons.second));
  paint_value_text(ui, theme, s, f, language, f.enabled ? theme.text : theme.text_muted);
}

// The labelled form: the value alone across the box, an accent line one point above
// its bottom edge while hovered, focused or dragged.
template <class T>
ui::Response show_labelled(ui::Ui& ui, const BasicValueStepper<T>& s, const ostrel::Theme& theme,
                           base::Language language) {
  StepperFrame f = begin_frame(ui, s);
  const float height = value_field_metrics(s.size, theme.comfortable).row_height;
  ui::Response row = ui.allocate_response(
      {labelled_value_width(s.width, ui.available_size().x), height}, ui::Sense::hover());
  // There are no buttons to make room for, so the value area is the whole row.
  f.centre = row.rect;
  bool active = false;
  if (ui.ctx().memory().contains<TypedText>(f.editor_id)) {
    active = show_typed_editor(ui, s, f);
  } else {
    const ui::Response area = show_value_area(ui, s, f, shown_text(s, language), language);
    // Hovering counts here, whereas the boxed form lights up for focus and dragging.
    active = area.hovered || area.has_focus || area.dragged;
  }
  if (ui.is_visible()) {
    const ui::Color32 colour = f.enabled ? s.text_colour.value_or(theme.text) : theme.text_muted;
    paint_value_text(ui, theme, s, f, language, colour);
    const float y = row.rect.max.y - 1.0f;
    if (active)
      ui.painter().line_segment({row.rect.min.x, y}, {row.rect.max.x, y}, {1.0f, theme.accent});
  }
  // The row itself senses just hovering, so the change made inside the value area has to be
  // carried over to it.
  row.changed = *s.value != f.start;
  return row;
}

}  // namespace

template <class T>
ui::Response BasicValueStepper<T>::show(ui::Ui& ui) const {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const base::Language language = ostrel::active_language(ctx);
  if (label) return show_labelled(ui, *this, theme, language);
  StepperFrame f = begin_frame(ui, *this);
  const float height = value_field_metrics(size, theme.comfortable).row_height;
  const float w = stepper_width(width, ui.available_size().x);
  ui::Response row = ui.allocate_response({w, height}, ui::Sense::hover());
  const ui::Rect r = row.rect;
  const ui::Rect left{r.min, {r.min.x + kButtonWidth, r.max.y}};
  const ui::Rect right{{r.max.x - kButtonWidth, r.min.y}, r.max};
  // Registered before the value area, because the presses decide whether the typed text is
  // committed first.
  const StepperButtons buttons = stepper_buttons(ui, *this, left, right, f.enabled);

  ui::Memory& memory = ctx.memory();
  const bool was_typing = memory.contains<TypedText>(f.editor_id);
  // Commits first so that the step starts from what was typed: "5" and a press on plus with a step
  // of 1 give 6. It also removes the entry, so the plain value area is shown below instead of the
  // editor.
  if (was_typing && (buttons.first.clicked_primary || buttons.second.clicked_primary))
    commit_typed(memory, *this, f.editor_id);
  auto apply_step = [&](double delta) {
    // A step that would pass a limit stops on it: 9.5 plus 1 with a maximum of 10 gives 10.
    const T next = static_cast<T>(stepper_clamp(*value + delta, min, max));
    if (std::isfinite(next) && next != *value) *value = next;
  };
  if (buttons.first.clicked_primary) apply_step(-step);
  if (buttons.second.clicked_primary) apply_step(step);

  // For a box 88 points wide this runs from 25 to 63, the 38 points that stepper_value_room()
  // gives.
  f.centre = {{left.max.x + kValueAreaInset, r.min.y + 2.0f},
              {right.min.x - kValueAreaInset, r.max.y - 2.0f}};
  // Made after the steps, so the accessible name carries the new value.
  const std::string shown = shown_text(*this, language);
  bool focused = false;
  if (memory.contains<TypedText>(f.editor_id)) {
    focused = show_typed_editor(ui, *this, f);
  } else {
    const ui::Response area = show_value_area(ui, *this, f, shown, language);
    // A drag lights the box like focus does, though the area may not hold the focus.
    focused = area.has_focus || area.dragged;
  }
  if (ui.is_visible())
    paint_stepper(ui, theme, *this, f, r, left, right, buttons, focused, language);
  row.changed = *value != f.start;
  return row;
}

// The template bodies are in this source file, so other translation units can link just against
// the types instantiated here; a further number type needs its own pair of lines.
template struct BasicValueStepper<float>;
template struct BasicValueStepper<double>;
template std::pair<ui::Response, ui::Response> stepper_buttons(ui::Ui&,
                                                               const BasicValueStepper<float>&,
                                                               ui::Rect, ui::Rect, bool);
template std::pair<ui::Response, ui::Response> stepper_buttons(ui::Ui&,
                                                               const BasicValueStepper<double>&,
                                                               ui::Rect, ui::Rect, bool);

}  // namespace ostrel

/*
 * Lays out, handles and paints one horizontal slider per call. The value lives with the caller
 * behind the config's pointer: input is worked out first as an optional new value, written back if
 * it differs, and painting then reads the pointer again, so the change shows in the same frame.
 * Conversions between value and track position go through ValueRange. Without a valid range the
 * slider is still drawn but takes no input.
 */
#include "nattle/views/slider.h"

#include <algorithm>
#include <cmath>

#include "nattle/views/value_range.h"
#include "ostrel/primitives/slider_row.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

constexpr float kValueTextWidth = 42.0f;
constexpr float kTrackInset = 6.0f;
constexpr float kMinTrack = 20.0f;
constexpr float kMinWidthWithText = 76.0f;
constexpr float kMinWidth = 96.0f;
constexpr float kCompactHeight = 28.0f;
constexpr float kFullHeight = 38.0f;
constexpr double kTextDragPoints = 500.0;  // pointer points per whole range on the text
constexpr double kFineDrag = 0.15;
constexpr double kArrowStep = 0.01;
constexpr double kFineArrowStep = 0.002;
constexpr double kPageStep = 0.05;

// The horizontal span that input and painting share, so that a click lands where the knob is
// drawn.
struct Track {
  float start = 0.0f;
  float end = 0.0f;  // where the value text begins, less its inset
  float length = kMinTrack;
};

Track track_of(ui::Rect r, bool value_text) {
  Track t;
  t.start = r.min.x + kTrackInset;
  t.end = r.max.x - kTrackInset - (value_text ? kValueTextWidth : 0.0f);
  // The floor keeps the length positive for the divisions by it. On a very narrow slider start +
  // length can thus lie beyond end.
  t.length = std::max(t.end - t.start, kMinTrack);
  return t;
}

// The pointer rules: a drag on the value text, a drag or click on the track.
std::optional<float> pointer_value(const SliderConfig& c, const ValueRange& range,
                                   const ui::Response& r, const ui::Context& ctx,
                                   const Track& track, float current) {
  const ui::InputState& input = ctx.input();
  // Puts the track start at 0 and its far end at 1, clamping outside: with start 6 and length 146,
  // x = 79 gives 73 / 146 = 0.5.
  const auto jump = [&](float x) {
    return range.from_normalized(
        std::clamp(static_cast<double>(x - track.start) / track.length, 0.0, 1.0));
  };
  // The inset is added back to reach the left edge of the text column: in a slider from 0 to 200
  // the track ends at 152 and the text begins at 158.
  const auto on_text = [&](std::optional<ui::Vec2> p) {
    return c.value_text && p && p->x > track.end + kTrackInset;
  };
  if (r.dragged && r.drag_button == ui::PointerButton::primary) {
    // Decided by where the press began, so a drag that starts on the text stays a text drag when
    // the pointer crosses onto the track.
    if (on_text(input.pointer.press_origin)) {
      // The movement is scaled by the layer's zoom before it is set against 500 points: 50 points
      // at scale 1 move the value by a tenth of the range, however long the track is.
      const double zoom = ctx.layer_transform(r.layer).scale;
      return range.nudge(current, r.drag_delta.x * zoom / kTextDragPoints);
    }
    // Fine drags are relative to the current value instead of jumping to the pointer; moving along
    // the whole track length changes the value by 15% of the range.
    if (input.modifiers.shift)
      return range.nudge(current, r.drag_delta.x * kFineDrag / track.length);
    if (r.interact_pointer_pos) return jump(r.interact_pointer_pos->x);
    return std::nullopt;
  }
  // A click made by key has no meaningful pointer position, so it must not move the value.
  if (r.clicked_primary && !r.key_activated && r.interact_pointer_pos &&
      !on_text(r.interact_pointer_pos))
    return jump(r.interact_pointer_pos->x);
  return std::nullopt;
}

// Every unconsumed press of `key` with `mods`, each one a nudge by `step`.
void apply_key(ui::InputState& input, ui::Modifiers mods, ui::Key key, double step,
               const ValueRange& range, std::optional<float>& next, float stored) {
  // Several presses in one frame add up, since each nudge starts from the result of the one before
  // and falls back to the stored value for the first.
  while (input.consume_key(mods, key)) {
    if (auto v = range.nudge(next.value_or(stored), step)) next = v;
  }
}

// The keys of a focused slider without Ctrl, Alt or Command.
void key_value(ui::Context& ctx, const ValueRange& range, std::optional<float>& next,
               float stored) {
  ui::InputState& input = ctx.input_mut();
  // Shift is left out of this test because it selects the fine arrow step.
  if (input.modifiers.ctrl || input.modifiers.alt || input.modifiers.command ||
      input.modifiers.mac_cmd)
    return;
  const ui::Modifiers plain{};
  const ui::Modifiers shift = ui::Modifiers::shift_only();
  struct Step {
    ui::Key key;
    double step;
  };
  const Step steps[] = {{ui::Key::arrow_up, kArrowStep},
                        {ui::Key::arrow_right, kArrowStep},
                        {ui::Key::arrow_down, -kArrowStep},
                        {ui::Key::arrow_left, -kArrowStep}};
  bool arrow = false;
  for (const Step& s : steps) {
    // Must be read before apply_key takes the presses out of the input.
    const bool any = input.key_pressed(s.key);
    arrow = arrow || any;
    apply_key(input, plain, s.key, s.step, range, next, stored);
    // The ratio keeps the sign of the step: -0.01 * (0.002 / 0.01) = -0.002.
    apply_key(input, shift, s.key, s.step * (kFineArrowStep / kArrowStep), range, next, stored);
  }
  // Without this an arrow press would also move the focus to a neighbouring widget.
  if (arrow) ctx.cancel_directional_focus_move();
  apply_key(input, plain, ui::Key::page_up, kPageStep, range, next, stored);
  apply_key(input, plain, ui::Key::page_down, -kPageStep, range, next, stored);
  // Home and End replace whatever the pointer or the other keys gave; with both in one frame End
  // wins.
  if (input.consume_key(plain, ui::Key::home)) next = range.min();
  if (input.consume_key(plain, ui::Key::end)) next = range.max();
}

// The new value of this frame, if any (input rules 1 to 5).
std::optional<float> slider_input(const SliderConfig& c, const ValueRange& range,
                                  const ui::Response& r, ui::Context& ctx, const Track& track) {
  const float stored = *c.value;
  std::optional<float> next;
  // A double click does not reach pointer_value, even without a default, so its second click
  // cannot jump the value. A default outside the range is clamped into it.
  if (r.double_clicked) {
    if (c.default_value) next = static_cast<float>(range.clamp(*c.default_value));
  } else {
    next = pointer_value(c, range, r, ctx, track, stored);
  }
  // `r` keeps the focus state it was created with, so focus requested here enables the keys from a
  // later frame.
  if (r.clicked_primary || r.drag_started) ctx.request_focus(r.id);
  // Runs after the pointer rules so that key steps build on this frame's pointer value.
  if (r.has_focus) key_value(ctx, range, next, stored);
  return next;
}

// Where a value sits on the track, 0..1; the middle without a valid range.
float position_of(const std::optional<ValueRange>& range, float value) {
  return range ? static_cast<float>(range->normalize(value)) : 0.5f;
}

void paint_full(ui::Ui& ui, const SliderConfig& c, const std::optional<ValueRange>& range,
                const ui::Response& r, const Track& track, const std::string& text) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  const ui::Rect rect = r.rect;
  ui::Context& ctx = ui.ctx();
  const ostrel::LaidOutText value_text =
      ostrel::layout_single_line(ctx, text, {10.8f, "proportional"});
  const float text_line = rect.min.y + 7.5f;
  ostrel::paint_laid_out_text(
      painter, {rect.max.x - value_text->size.x, text_line - value_text->size.y * 0.5f}, value_text,
      theme.text_muted);
  const ostrel::LaidOutText label =
      ostrel::layout_single_line(ctx, c.label, {11.4f, "proportional"});
  ostrel::paint_laid_out_text(painter, {rect.min.x, text_line - label->size.y * 0.5f}, label,
                              theme.text);
  const float box_mid = rect.max.y - 10.5f;
  const ui::Rect box{{rect.min.x, box_mid - 9.0f}, {rect.max.x, box_mid + 9.0f}};
  painter.rect(box, ui::CornerRadius::same(4.0f), theme.surface.lerp_to(theme.raised, 0.28f),
               {1.0f, theme.border});
  const auto x_at = [&](float t) { return track.start + t * track.length; };
  // Nine ticks, of which 0, 4 and 8 are major: the two ends and the middle.
  for (int i = 0; i <= 8; ++i) {
    const bool major = i % 4 == 0;
    const float x = x_at(static_cast<float>(i) / 8.0f);
    const float len = major ? 3.5f : 2.2f;
    const ui::Stroke stroke{major ? 1.1f : 0.9f, theme.text_muted};
    painter.line_segment({x, box.min.y + 1.5f}, {x, box.min.y + 1.5f + len}, stroke);
    painter.line_segment({x, box.max.y - 1.5f}, {x, box.max.y - 1.5f - len}, stroke);
  }
  const float v = x_at(position_of(range, *c.value));
  const ui::Rect groove{{track.start, box_mid - 2.2f},
                        {track.start + track.length, box_mid + 2.2f}};
  painter.rect_filled(groove, ui::CornerRadius::same(2.0f), theme.background);
  float from = track.start;
  // A signed slider fills from zero when zero lies inside the range, otherwise from the middle:
  // for -12 to 24 the fill starts at 12 / 36, a third of the way along.
  if (c.is_signed)
    from = range && range->min() < 0.0f && range->max() > 0.0f ? x_at(position_of(range, 0.0f))
                                                               : x_at(0.5f);
  const bool hot = r.hovered || r.dragged;
  // A fill shorter than this is left out; the knob would cover it.
  if (std::abs(v - from) > (c.is_signed ? 0.75f : 1.2f)) {
    const ui::Rect fill{{std::min(from, v), groove.min.y + 0.5f},
                        {std::max(from, v), groove.max.y - 0.5f}};
    painter.rect_filled(fill, ui::CornerRadius::same(1.5f),
                        hot ? theme.accent : theme.accent.multiply(0.85f));
  }
  painter.circle({v, box_mid}, 5.0f, theme.raised, {1.0f, theme.border});
  if (r.has_focus)
    painter.rect_stroke(rect.expand(1.5f), ui::CornerRadius::same(6.0f), {1.5f, theme.accent},
                        ui::StrokeKind::outside);
}

void paint_slider(ui::Ui& ui, const SliderConfig& c, const std::optional<ValueRange>& range,
                  const ui::Response& r, const Track& track) {
  const float shown = *c.value;
  const std::string text =
      ostrel::format_value(shown, c.decimals, c.unit, c.is_signed, c.formatter);
  // The same condition selects kFullHeight in show_slider. The two have to agree, as paint_full
  // needs the taller rectangle for its text line above the box.
  if (!c.compact && !c.value_text) {
    paint_full(ui, c, range, r, track, text);
    return;
  }
  ostrel::SliderLook look;
  look.value = position_of(range, shown);
  look.centred = c.is_signed;
  look.fill_colour = ostrel::Theme::for_ui(ui).accent;
  if (c.default_value) look.default_mark = position_of(range, *c.default_value);
  ostrel::paint_slider_row(ui, r.rect, r, look, c.value_text ? text : std::string());
}

}  // namespace

// The least width wins over the available one: wanted 300 with 200 available gives 200, but 50
// available with value text gives 76, which overflows.
float slider_width(std::optional<float> wanted, float available, bool value_text) {
  const float least = value_text ? kMinWidthWithText : kMinWidth;
  return std::max(std::min(wanted.value_or(available), available), least);
}

ui::Response show_slider(const SliderConfig& c, ui::Ui& ui) {
  const float width = slider_width(c.width, ui.available_size().x, c.value_text);
  const float height = c.compact || c.value_text ? kCompactHeight : kFullHeight;
  const ui::Rect rect = ui.allocate_space({width, height});
  const std::optional<ValueRange> range = ValueRange::make(c.min, c.max);
  // An invalid range or a disabled ui leaves hover sensing alone, and the stored value is not
  // touched.
  const bool active = range && ui.is_enabled();
  ui::Response r = ui.interact(rect, ui.make_id(c.id_salt),
                               active ? ui::Sense::click_and_drag() : ui::Sense::hover());
  const Track track = track_of(rect, c.value_text);
  if (active) {
    const std::optional<float> next = slider_input(c, *range, r, ui.ctx(), track);
    // A result equal to the stored value is dropped, so `changed` reports real changes. A stored
    // NaN equals nothing and is therefore replaced by the first finite result.
    if (next && std::isfinite(*next) &&
        !(static_cast<double>(*next) == static_cast<double>(*c.value))) {
      *c.value = *next;
      r.changed = true;
    }
  }
  if (!c.hover_text.empty()) ui::show_tooltip_text(r, c.hover_text);
  if (ui.is_visible()) paint_slider(ui, c, range, r, track);
  return r;
}

}  // namespace nattle::views

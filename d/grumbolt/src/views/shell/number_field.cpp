/*
 * Draws one number box per frame and writes the edited value straight through the caller's
 * pointer. The show method lays out the box, reserves paint slots, runs the two step buttons and
 * the toolkit's drag value, and merges their results into the value. Painting comes last, because
 * the fills depend on hover and focus known only after the controls have run. Between frames only
 * the toolkit's memory carries state, keyed by ids derived from the field's id source, so two
 * fields in one parent need different sources.
 */
#include "views/shell/number_field.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrel/components/size_class.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "ui/accessibility.h"
#include "ui/context.h"
#include "ui/drag_value.h"
#include "ui/painter.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace grumbolt {
namespace {

constexpr float kMinRequested = 88.0f;
constexpr float kMinWidth = 84.0f;
constexpr float kButtonWidth = 24.0f;
constexpr float kIconSide = 12.5f;
constexpr float kFocusSeconds = 0.14f;
constexpr float kDragSpeedPerStep = 0.2f;
constexpr float kMaxDigitOffset = 2.0f;

// Half the text row's height minus the middle of the digits' ink, so that digits look
// centred in the row; 0 when the layouter reports no ink.
float digit_offset(ui::Ui& ui, float text_size) {
  // For example, a 16 point row with ink from 4 to 14 has its ink middle at 9, so the offset is 8
  // - 9 = -1 and the digits move up a point.
  const ui::GalleyPtr digits = ui.ctx().layout_text("0123456789", {text_size, "proportional"},
                                                    ui::Color32::white(), INFINITY);
  if (!digits->ink.is_positive()) return 0.0f;
  const float ink_middle = (digits->ink.min.y + digits->ink.max.y) * 0.5f;
  return std::clamp(digits->size.y * 0.5f - ink_middle, -kMaxDigitOffset, kMaxDigitOffset);
}

struct StepButton {
  ui::Rect rect;
  bool enabled = false;
  bool activated = false;
  bool hot = false;  // hovered or focused
  bool focused = false;
};

// A disabled button returns before it registers any interaction, so its activated, hot and focused
// flags stay false and callers need not test enabled again.
StepButton step_button(ui::Ui& ui, ui::Rect rect, ui::Id id, bool enabled, std::string_view label) {
  StepButton b{rect, enabled};
  if (!enabled) return b;
  const ui::Response r = ui.interact(rect, id, ui::Sense::click_only());
  r.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = std::string(label);
    return info;
  });
  b.activated = r.clicked_primary;
  b.focused = r.has_focus;
  b.hot = r.hovered || r.has_focus;
  return b;
}

// What lies beneath the value's text (the focus ring, the field, the buttons' hover
// fills) goes into slots reserved before the value area is drawn; the separators, the
// border and the icons are painted over it afterwards.
struct Beneath {
  ui::Painter::Slot ring, field, dec_hover, inc_hover;
};

// Braced initialisers run left to right, so the slots are reserved in the order ring, field,
// hovers. Reordering the struct's members would let the field's fill cover the hover fills.
Beneath reserve_beneath(const ui::Painter& p) {
  return {p.reserve_slot(), p.reserve_slot(), p.reserve_slot(), p.reserve_slot()};
}

struct Painted {
  ui::Rect rect;
  float focus;
  bool enabled;
  bool large;
  bool stepped;
  StepButton dec, inc;
};

void paint_button(const ui::Painter& p, const ostrel::Theme& theme, const StepButton& b,
                  ui::Painter::Slot hover, ostrel::Icon icon, ui::CornerRadius corners) {
  // The fill is shrunk by a point so that it stays inside the border.
  if (b.enabled && b.hot)
    p.fill_slot(hover, ui::RectShape{b.rect.shrink(1.0f), corners, theme.hover, {}});
  const ui::Color32 colour = b.enabled ? theme.text : theme.text.multiply(0.35f);
  ostrel::paint_icon(
      icon, p,
      ui::Rect::from_min_size(b.rect.center() - ui::Vec2{kIconSide, kIconSide} * 0.5f,
                              {kIconSide, kIconSide}),
      colour);
}

// Fills the reserved slots and paints the rest on top. The focus value runs from 0 to 1 and blends
// the border towards the accent while the ring fades in.
void paint_field(ui::Ui& ui, const Beneath& slots, const Painted& f) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter p = ui.painter();
  const ui::Color32 field = f.enabled ? theme.raised : theme.surface;
  const ui::Color32 border = ostrel::mix_colors(field, theme.border, theme.dark ? 0.45f : 0.55f)
                                 .lerp_to(theme.accent, f.focus);
  const float radius = f.large ? 5.0f : 4.0f;
  if (f.enabled && f.focus > 0.02f) {
    // At half focus the alpha is 19, at full focus 38. The 3 point stroke is centred on a
    // rectangle 1.5 points larger, so the ring covers the 0 to 3 points outside the field.
    const auto alpha = static_cast<std::uint8_t>(std::lround(f.focus * 38.0f));
    p.fill_slot(slots.ring, ui::RectShape{f.rect.expand(1.5f),
                                          ui::CornerRadius::same(radius + 2.0f),
                                          ui::Color32::transparent(),
                                          {3.0f, ostrel::with_alpha(border, alpha)},
                                          ui::StrokeKind::middle});
  }
  p.fill_slot(slots.field, ui::RectShape{f.rect, ui::CornerRadius::same(radius), field, {}});
  if (f.stepped) {
    paint_button(p, theme, f.dec, slots.dec_hover, ostrel::Icon::Minus,
                 {radius, 0.0f, radius, 0.0f});
    paint_button(p, theme, f.inc, slots.inc_hover, ostrel::Icon::Plus,
                 {0.0f, radius, 0.0f, radius});
    const ui::Color32 separator = ostrel::mix_colors(field, border, 0.32f);
    for (const float x : {f.rect.min.x + kButtonWidth, f.rect.max.x - kButtonWidth})
      p.line_segment({x, f.rect.min.y + 5.0f}, {x, f.rect.max.y - 5.0f}, {1.0f, separator});
  }
  p.rect_stroke(f.rect, ui::CornerRadius::same(radius), {f.focus > 0.0f ? 1.5f : 1.0f, border});
}

// Writes `next` when it is finite and differs.
void write_if_new(double& value, double next) {
  // The finite test also stops a NaN that std::clamp would pass through from a NaN step.
  if (std::isfinite(next) && next != value) value = next;
}

}  // namespace

// With 60 wanted and 86 available the result is 86, or 38 without buttons. With only 50 available
// it is still 84, so a stepped field can be wider than its row.
float number_field_width(float wanted, float available, bool stepped) {
  const float width = std::max(std::min(std::max(wanted, kMinRequested), available), kMinWidth);
  return stepped ? width : width - 2.0f * kButtonWidth;
}

// The value pointer must not be null, since it is dereferenced without a test. Later steps see the
// writes of earlier ones: the drag value's result, then Escape, then the buttons.
ui::Response NumberField::show(ui::Ui& ui) const {
  ui::Context& ctx = ui.ctx();
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::SizeClassMetrics m = ostrel::size_class_metrics(size, theme.comfortable);
  const ui::Rect rect =
      ui.allocate_space({number_field_width(width, ui.available_size().x, stepped), m.height});
  double& v = *value;
  const double start = v;
  const ui::Id id = ui.make_id(id_source);
  const ui::Id memo = id.with("native-editor-id");
  // The buttons need to know about typing before the value area exists in this frame, so its id is
  // taken from the previous frame. On the first frame nothing is remembered and typing is false.
  const std::optional<ui::Id> remembered = ctx.memory().read<ui::Id>(memo);
  const bool typing = remembered && ctx.has_focus(remembered->with("text"));
  const bool valid = min <= max;
  const bool enabled = valid && ui.is_enabled();
  const base::Language language = ostrel::active_language(ctx);

  const Beneath slots = reserve_beneath(ui.painter());
  ui::Ui controls =
      ui.child_with_id(rect, ui::Layout::left_to_right(ui::Align::center), id.with("controls"));
  const float o = digit_offset(ui, m.text_size);
  const float buttons = stepped ? kButtonWidth : 0.0f;
  // While text is being typed the button stays enabled even at its limit. A press there leaves the
  // value alone but still drops the edit.
  const StepButton dec =
      stepped ? step_button(controls, {rect.min, {rect.min.x + kButtonWidth, rect.max.y}},
                            controls.id().with("dec"), enabled && (v > min || typing),
                            ostrel::kit_text(language, "value.decrease"))
              : StepButton{};
  const StepButton inc =
      stepped ? step_button(controls, {{rect.max.x - kButtonWidth, rect.min.y}, rect.max},
                            controls.id().with("inc"), enabled && (v < max || typing),
                            ostrel::kit_text(language, "value.increase"))
              : StepButton{};

  // At a width of 88 with buttons, the middle runs from 25 to 63, a point clear of each separator.
  // Both vertical edges shift by the digit offset, which moves the text without changing the
  // height.
  const ui::Rect middle{{rect.min.x + buttons + 1.0f, rect.min.y + 2.0f + o},
                        {rect.max.x - buttons - 1.0f, rect.max.y - 2.0f + o}};
  ui::Ui center = controls.child_with_id(middle, ui::Layout::left_to_right(ui::Align::center),
                                         id.with("center"));
  ui::Style& style = center.style_mut();
  style.spacing.interact_size.y = middle.height();
  style.default_font_size = m.text_size;
  // The drag value paints above the reserved slots, so its own background must be clear for the
  // field's fill to show.
  for (ui::WidgetVisuals* w : {&style.visuals.widgets.inactive, &style.visuals.widgets.hovered,
                               &style.visuals.widgets.active}) {
    w->bg_fill = ui::Color32::transparent();
    w->bg_stroke = {};
  }
  if (!enabled) center.disable();
  const ui::Id area = center.id().with("value");
  // The drag value edits a copy, so the caller's value changes only through the checks below.
  double copy = v;
  ui::Response r = ui::DragValue(area, copy)
                       .speed(step * kDragSpeedPerStep)
                       .range(min, max)
                       .max_decimals(static_cast<int>(decimals))
                       .min_width(middle.width())
                       .show(center);
  ctx.memory().write(memo, area);
  const bool drag_ended =
      r.drag_stopped && !ctx.input().pointer.is_down(ui::PointerButton::primary);
  // The frame in which a drag ends takes nothing from the copy; the value keeps what earlier
  // frames wrote.
  if (r.changed && valid && !drag_ended) write_if_new(v, copy);
  if (drag_ended) ui::DragValue::drop_edit(ctx, area);
  if ((r.has_focus || r.lost_focus) && ctx.input().key_pressed(ui::Key::escape)) {
    // This must follow the write above, because it undoes what this frame has just stored.
    v = start;
    ui::DragValue::drop_edit(ctx, area);
  }
  // The step starts from the value as just updated: if this frame stored a typed 7, a decrease by
  // 1 gives 6. Buttons are active only when min <= max, which std::clamp requires.
  if (dec.activated || inc.activated) {
    if (typing) ui::DragValue::drop_edit(ctx, area);
    if (dec.activated) write_if_new(v, std::clamp(v - step, min, max));
    if (inc.activated) write_if_new(v, std::clamp(v + step, min, max));
  }
  // Replaces the toolkit's flag, which knows nothing of the buttons or of an edit undone by
  // Escape.
  r.changed = v != start;
  const bool any_focus = r.has_focus || dec.focused || inc.focused;
  const float focus = ctx.animate_value(id.with("focus"), any_focus ? 1.0f : 0.0f, kFocusSeconds);
  if (ui.is_visible()) paint_field(ui, slots, {rect, focus, enabled, size == 3, stepped, dec, inc});
  return r;
}

}  // namespace grumbolt

/*
 * Builds the toolkit's basic widgets. The text widgets share one path: lay the text out to learn
 * its size, claim a rectangle with allocate_response, paint into it, then describe the widget
 * through widget_info. The response must exist before painting, because widget_visuals picks
 * colours from its hover, press and focus state. Space is claimed even when nothing will be
 * painted, so that the layout does not depend on visibility.
 */
#include "ui/widgets.h"

#include <cmath>
#include <limits>

#include "ui/menu.h"

namespace ui {
namespace {

// With an infinite wrap width no line is ever too long, so a button's text keeps its natural width
// however little room is left.
constexpr float kNoWrap = std::numeric_limits<float>::infinity();

FontId body_font(const Ui& ui) {
  return FontId{ui.style().default_font_size, "proportional"};
}

// Serves both button and selectable_button. An absent `selected` is painted like false but passed
// on as absent in the widget info, which keeps a plain button distinct from an unselected one.
Response text_button(Ui& ui, std::string_view text, std::optional<bool> selected) {
  const Style& st = ui.style();
  GalleyPtr g = ui.ctx().layout_text(text, body_font(ui),
                                     st.visuals.widgets.inactive.fg_stroke.color, kNoWrap);
  const Vec2 pad = st.spacing.button_padding;
  Vec2 size = g->size + pad * 2.0f;
  // Only the height has a minimum: text of 40 x 14 with padding {4, 1} gives 48 x 16, which a
  // minimum of 18 raises to 48 x 18.
  size.y = std::max(size.y, st.spacing.interact_size.y);
  Response r = ui.allocate_response(size, Sense::click_only());
  if (ui.is_visible() && r.rect.is_positive()) {
    const WidgetVisuals& v = widget_visuals(ui, r);
    const bool sel = selected.value_or(false);
    const Color32 fill = sel ? st.visuals.selection.bg_fill : v.weak_bg_fill;
    const Stroke stroke = sel ? st.visuals.selection.stroke : v.bg_stroke;
    // The expansion enlarges the painted rectangle only; r.rect, which the response reports, stays
    // as allocated.
    ui.painter().rect(r.rect.expand(v.expansion), v.corner_radius, fill, stroke);
    const Vec2 text_pos{r.rect.center().x - g->size.x * 0.5f, r.rect.center().y - g->size.y * 0.5f};
    ui.painter().galley(text_pos, g, sel ? st.visuals.selection.stroke.color : v.fg_stroke.color);
  }
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::pointing_hand);
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = is_in_menu(ui) ? Role::menu_item : Role::button;
    info.enabled = r.enabled;
    info.label = std::string(text);
    info.selected = selected;
    return info;
  });
  return r;
}

}  // namespace

// The order of the tests decides: a disabled widget looks inert even under the pointer, and a
// pressed one, which is normally hovered too, must reach `active` first. Keyboard focus shares the
// hovered look.
const WidgetVisuals& widget_visuals(const Ui& ui, const Response& r) {
  const Widgets& w = ui.visuals().widgets;
  if (!r.enabled || !r.sense.interactive()) return w.noninteractive;
  if (r.pressed || r.dragged) return w.active;
  if (r.hovered || r.has_focus) return w.hovered;
  return w.inactive;
}

// Unlike the buttons, a label wraps at the available width, so its height can grow with a narrower
// Ui.
Response label(Ui& ui, std::string_view text) {
  const Style& st = ui.style();
  GalleyPtr g =
      ui.ctx().layout_text(text, body_font(ui), st.visuals.widgets.noninteractive.fg_stroke.color,
                           ui.available_size().x);
  Response r = ui.allocate_response(g->size, Sense::hover());
  if (r.rect.is_finite()) ui.painter().galley(r.rect.min, g);
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = Role::label;
    info.enabled = r.enabled;
    info.label = std::string(text);
    return info;
  });
  return r;
}

Response button(Ui& ui, std::string_view text) {
  return text_button(ui, text, std::nullopt);
}

Response selectable_button(Ui& ui, bool selected, std::string_view text) {
  return text_button(ui, text, selected);
}

Response submenu_button(Ui& ui, std::string_view text) {
  return submenu_button(ui, text, ui.style().spacing.button_padding.x);
}

// The inset replaces the left padding only; the right side keeps the normal one. With inset 20,
// text 40, spacing 8, marker 10 and padding 4 the least width is 82.
Response submenu_button(Ui& ui, std::string_view text, float label_inset) {
  const Style& st = ui.style();
  // Written so that NaN takes the padding too.
  if (!(label_inset >= 0.0f && label_inset <= 1.0e6f)) label_inset = st.spacing.button_padding.x;
  const Color32 colour = st.visuals.widgets.inactive.fg_stroke.color;
  GalleyPtr g = ui.ctx().layout_text(text, body_font(ui), colour, kNoWrap);
  GalleyPtr marker = ui.ctx().layout_text("\u23F5", body_font(ui), colour, kNoWrap);
  const Vec2 pad = st.spacing.button_padding;
  Vec2 size{
      label_inset + g->size.x + st.spacing.item_spacing.x + marker->size.x + pad.x,
      std::max(st.spacing.interact_size.y, std::max(g->size.y, marker->size.y) + pad.y * 2.0f)};
  const float available = ui.available_size().x;
  // A finite row is filled completely, which puts the markers of stacked entries at one right
  // edge. Unbounded room would make the size infinite, so the natural width stays.
  if (std::isfinite(available)) size.x = std::max(size.x, available);
  Response r = ui.allocate_response(size, Sense::click_only());
  if (ui.is_visible() && r.rect.is_positive()) {
    const WidgetVisuals& v = widget_visuals(ui, r);
    const Painter p = ui.painter();
    p.rect(r.rect.expand(v.expansion), v.corner_radius, v.weak_bg_fill, v.bg_stroke);
    const float cy = r.rect.center().y;
    p.galley({r.rect.min.x + label_inset, cy - g->size.y * 0.5f}, g, v.fg_stroke.color);
    p.galley({r.rect.max.x - pad.x - marker->size.x, cy - marker->size.y * 0.5f}, marker,
             v.fg_stroke.color);
  }
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::pointing_hand);
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = Role::menu_item;
    info.enabled = r.enabled;
    info.label = std::string(text);
    return info;
  });
  return r;
}

Response checkbox(Ui& ui, bool& checked, std::string_view text, bool mixed) {
  const Style& st = ui.style();
  GalleyPtr g = ui.ctx().layout_text(text, body_font(ui),
                                     st.visuals.widgets.inactive.fg_stroke.color, kNoWrap);
  // The box follows the text height, at least 12 but never above the interaction height: with 18
  // for the latter, text heights of 8, 16 and 30 give boxes of 12, 16 and 18.
  const float box = std::min(st.spacing.interact_size.y, std::max(g->size.y, 12.0f));
  const float gap = st.spacing.item_spacing.x * 0.5f;
  const Vec2 size{box + (text.empty() ? 0.0f : gap + g->size.x),
                  std::max(st.spacing.interact_size.y, g->size.y)};
  Response r = ui.allocate_response(size, Sense::click_only());
  // Toggling comes before painting and before the widget info, so both show the new value in the
  // pass that saw the click. `mixed` does not stop the toggle; it only takes precedence over the
  // tick when drawn.
  if (r.clicked()) {
    checked = !checked;
    r.mark_changed();
  }
  if (ui.is_visible() && r.rect.is_positive()) {
    const WidgetVisuals& v = widget_visuals(ui, r);
    const Painter p = ui.painter();
    const Rect b = Rect::from_min_size({r.rect.min.x, r.rect.center().y - box * 0.5f}, {box, box});
    p.rect(b.expand(v.expansion), v.corner_radius, v.bg_fill, v.bg_stroke);
    // The mark scales with the box but keeps a minimum: a box of 20 gets 2.8 points, one of 10
    // gets 1.5 instead of 1.4.
    const Stroke mark{std::max(1.5f, box * 0.14f), v.fg_stroke.color};
    const Rect in = b.shrink(box * 0.22f);
    if (mixed) {
      p.line_segment({in.min.x, in.center().y}, {in.max.x, in.center().y}, mark);
    } else if (checked) {
      p.polyline({{in.min.x, in.center().y},
                  {in.min.x + in.width() * 0.38f, in.max.y},
                  {in.max.x, in.min.y}},
                 mark, LineCap::round, LineJoin::round);
    }
    if (!text.empty())
      p.galley({b.max.x + gap, r.rect.center().y - g->size.y * 0.5f}, g, v.fg_stroke.color);
  }
  if (r.hovered) ui.ctx().set_cursor_icon(CursorIcon::pointing_hand);
  r.widget_info([&] {
    WidgetInfo info;
    info.kind = Role::check_box;
    info.enabled = r.enabled;
    info.label = std::string(text);
    info.selected = checked;
    info.mixed = mixed;
    return info;
  });
  return r;
}

// The line runs across the layout direction: upright in a horizontal layout, level otherwise. The
// item spacing serves as the thickness of the claimed strip, and the line is drawn through its
// middle.
Response separator(Ui& ui) {
  const float space = ui.item_spacing().y;
  const bool horizontal = ui.layout().horizontal();
  const Vec2 size =
      horizontal ? Vec2{space, ui.available_size().y} : Vec2{ui.available_size().x, space};
  Response r = ui.allocate_response(size, Sense::hover());
  if (r.rect.is_finite()) {
    const Stroke s = ui.visuals().widgets.noninteractive.bg_stroke;
    const Vec2 c = r.rect.center();
    if (horizontal)
      ui.painter().line_segment({c.x, r.rect.min.y}, {c.x, r.rect.max.y}, s);
    else
      ui.painter().line_segment({r.rect.min.x, c.y}, {r.rect.max.x, c.y}, s);
  }
  return r;
}

}  // namespace ui

/*
 * Lays out, hit-tests and paints one row of a list: an optional swatch with a tiny graph, a label
 * cut to the room left, and an optional action at the right end. library_row takes the row's
 * space, registers its click areas, and only then settles hover and selection in a RowFrame,
 * because the colours depend on this frame's input. The painting helpers read that frame without
 * changing it and draw back to front: row tint, swatch, graph, label, action icon. Control of the
 * horizontal layout passes through paint_graph, which returns the x where the label may start.
 */
#include "ostrel/studio/analysis/library_row.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/accessibility/descriptions.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/frame_output.h"

namespace ostrel::studio {
namespace {

constexpr float kRowHeight = 30.0f;
// Shared by the click areas, the end of the label and the centre of the icon, so changing it moves
// all three together.
constexpr float kActionWidth = 28.0f;
constexpr ui::Color32 kSwatch = rgb_hex(0x0D1419);
constexpr ui::Color32 kCream = rgb_hex(0xF0E2C4);
constexpr ui::Color32 kInk = rgb_hex(0x1C1F22);
constexpr ui::Color32 kLightPlain = rgb_hex(0xBFB8FD);

// With premultiplied alpha, white at opacity a has all four channels equal to a.
ui::Color32 white_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(a, a, a, a);
}

void vline(const ui::Painter& p, float x, float y0, float y1, ui::Color32 c) {
  p.line_segment({x, y0}, {x, y1}, ui::Stroke{1.0f, c});
}
void hline(const ui::Painter& p, float x0, float x1, float y, float width, ui::Color32 c) {
  p.line_segment({x0, y}, {x1, y}, ui::Stroke{width, c});
}

// One frame of a library row: its rectangle, its state and its look.
struct RowFrame {
  Theme theme;
  ui::Rect rect;
  float cy = 0.0f;       // the row's middle
  float row_end = 0.0f;  // where the row's own click area ends (before the action)
  bool has_action = false;
  // The action is hovered or has keyboard focus; this also makes the whole row hot.
  bool action_hot = false;
  bool hot = false;
  bool selected = false;
  bool graph = false;  // the swatch and its small graph are drawn
  bool narrow = false;
  ui::Color32 colour;
};

// The row's click area and the action's, with their descriptions.
void interact_row(ui::Ui& ui, const LibraryRowSpec& spec, const RowFrame& f,
                  LibraryRowResponse& out) {
  // Runs before library_row has set hot, selected and graph, so only rect, row_end and has_action
  // may be read from f here; that is why the description takes the selection from spec.
  const ui::Rect r = f.rect;
  // The action's id is derived from the row's, so rows in the same ui need distinct id_seed values
  // or their interactions would share an identity.
  const ui::Id row_id = ui.id().with_index(spec.id_seed);
  // Stops at row_end rather than the right edge, so a click on the action does not also land on
  // the row.
  out.row = ui.interact({r.min, {f.row_end, r.max.y}}, row_id, ui::Sense::click_only());
  describe(out.row, [&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::selectable_item;
    info.enabled = ui.is_enabled();
    info.label = spec.label;
    info.selected = spec.selected != 0;
    return info;
  });
  // out.action stays empty for a row without an action, and library_row tests for that before
  // reading it.
  if (!f.has_action) return;
  const ui::Response action = ui.interact({{r.max.x - kActionWidth, r.min.y}, r.max},
                                          row_id.with("action"), ui::Sense::click_only());
  describe(action, [&] {
    return button_info_with_state(ui.is_enabled(), spec.action_hover_text,
                                  spec.action_state == kRowActionOn);
  });
  if (action.hovered) {
    ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(action, spec.action_hover_text);
  }
  out.action = action;
}

// The swatch column: dark, lit under a selection with a cream strip across the row.
void paint_swatch(const ui::Painter& p, const RowFrame& f, float sw) {
  const float x0 = f.rect.min.x, y0 = f.rect.min.y, x1 = f.rect.max.x, y1 = f.rect.max.y;
  const float cy = f.cy;
  // This fill hides the row tint and accent bar that library_row has already painted beneath the
  // column, so the selected look is drawn again on top of it.
  p.rect_filled({{x0, y0}, {x0 + sw, y1}}, ui::CornerRadius{}, kSwatch);
  vline(p, x0 + sw, y0, y1, white_at(f.theme.dark ? 36 : 130));
  if (f.selected) {
    // Inset by one unit above and below, which leaves a thin line of the row tint visible around
    // the cream.
    const ui::Rect strip{{x0 + sw + 1.0f, y0 + 1.0f}, {x1, y1 - 1.0f}};
    p.rect_filled(strip, ui::CornerRadius{},
                  f.hot ? mix(kCream, ui::Color32::white(), 0.28f) : kCream);
    // Offsetting by half the line width keeps the one-unit line wholly inside the strip instead of
    // straddling its edge.
    hline(p, strip.min.x, strip.max.x, strip.min.y + 0.5f, 1.0f, white_at(140));
    hline(p, strip.min.x, strip.max.x, strip.max.y - 0.5f, 1.0f,
          ui::Color32::from_rgba_premultiplied(0, 0, 0, 91));
    p.rect_filled({{x0, y0}, {x0 + 3.0f, y1}}, ui::CornerRadius{}, f.colour);
    // A small arrowhead in the strip's cream: its base lies inside the strip and its tip reaches 4
    // units back into the dark column, tying the two together.
    p.polygon({{x0 + sw - 4.0f, cy}, {x0 + sw + 2.0f, cy - 4.0f}, {x0 + sw + 2.0f, cy + 4.0f}},
              kCream, ui::Stroke{});
  } else if (f.hot) {
    p.rect_filled({{x0, y0}, {x0 + sw, y1}}, ui::CornerRadius{}, scale_color(f.colour, 0.13f));
  }
}

// The small graph of the row's points between `left` and `left + gw`: a plain line,
// or a filled gradient between the two graph colours.
void paint_points(const ui::Painter& p, const LibraryRowSpec& spec, const RowFrame& f, float left,
                  float gw) {
  const Theme& theme = f.theme;
  const float cy = f.cy, right = left + gw;
  const std::size_t n = spec.points.size();
  // A single point has no extent, and n - 1 below would be a division by zero.
  if (n < 2) return;
  std::vector<ui::Vec2> pts(n);
  for (std::size_t i = 0; i < n; ++i) {
    float v = spec.points[i];
    // NaN and infinities fall on the centre line instead of reaching the painter as coordinates.
    v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    // Full scale is 7.84 units either side of the middle: v = 1 gives cy - 7.84 and v = -1 gives
    // cy + 7.84, well inside the 30-unit row.
    pts[i] = {left + (right - left) * t, cy - v * 16.0f * 0.49f};
  }
  const bool lit = f.hot || f.selected;
  const ui::Color32 colour = f.colour;
  if (spec.graph_mode == 0) {
    ui::Color32 plain = lit ? colour : scale_color(mix(colour, theme.text_muted, 0.58f), 0.86f);
    // Replaces the colour chosen above whether or not the row is lit, since the swatch stays dark
    // even in the light theme.
    if (spec.swatch != 0 && !theme.dark) plain = kLightPlain;
    hline(p, left, right, cy, 1.0f, scale_color(plain, 0.2f));
    p.polyline(std::move(pts), ui::Stroke{1.4f, plain});
    return;
  }
  ui::Color32 a = spec.graph_a, b = spec.graph_b;
  // A selected row swaps the spec's gradient for one built from its own colour; a row that is only
  // hovered keeps the spec's colours at full strength.
  if (lit && f.selected) {
    a = colour;
    b = mix(colour, theme.text, 0.46f);
  }
  const float k = lit ? 1.0f : 0.78f;
  const auto along = [&](float x) { return mix(a, b, std::clamp((x - left) / gw, 0.0f, 1.0f)); };
  hline(p, left, right, cy, 1.0f, scale_color(b, 0.19f));
  auto mesh = std::make_shared<ui::Mesh>();
  std::vector<ui::Color32> colours;
  colours.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ui::Color32 c = along(pts[i].x);
    // Adds the curve point and the point below or above it on the centre line. The fill fades from
    // 0.48 at the curve to 0.1 at the centre, both scaled by k.
    mesh_strip_push(*mesh, i > 0, pts[i], {pts[i].x, cy}, scale_color(c, 0.48f * k),
                    scale_color(c, 0.1f * k));
    colours.push_back(scale_color(c, k));
  }
  p.add(ui::MeshShape{std::move(mesh)});
  // Drawn after the mesh so the line lies over its fill. pts is given away here, so nothing after
  // this call may read it.
  p.polyline_colored(std::move(pts), std::move(colours), 1.45f);
}

// The swatch and its graph; returns where the label starts.
float paint_graph(const ui::Painter& p, const LibraryRowSpec& spec, const RowFrame& f,
                  float text_start) {
  // The widths here and below belong together. With a swatch, a wide row draws its graph from x0 +
  // 11 to x0 + 42 inside a 50-unit column and starts the label at x0 + 58; a narrow one uses 7 to
  // 26 inside 33 and starts at 38.
  paint_swatch(p, f, f.narrow ? 33.0f : 50.0f);
  const bool with_swatch = spec.swatch != 0;
  if (with_swatch) text_start -= 2.0f;
  const float gw = f.narrow ? 19.0f : 31.0f;
  paint_points(p, spec, f, text_start, gw);
  return text_start + gw + (with_swatch ? (f.narrow ? 12.0f : 16.0f) : (f.narrow ? 7.0f : 10.0f));
}

// The action's icon, shown while the row is hot, the action is on or it is the
// row's menu.
void paint_action(const ui::Painter& p, const LibraryRowSpec& spec, const RowFrame& f) {
  const Theme& theme = f.theme;
  const ui::Vec2 centre{f.rect.max.x - kActionWidth * 0.5f, f.cy};
  const ui::Rect box{{centre.x - 7.5f, centre.y - 7.5f}, {centre.x + 7.5f, centre.y + 7.5f}};
  if (f.action_hot) p.circle(centre, 11.0f, scale_color(theme.text, 0.1f), ui::Stroke{});
  ui::Color32 ink = theme.text_muted;
  // The order decides: on a selected graph row the icon sits on the cream strip, so dark ink wins
  // even over the colour of an action that is on.
  if (f.graph && f.selected)
    ink = kInk;
  else if (spec.action_state == kRowActionOn)
    ink = theme.warning;
  else if (f.hot)
    ink = theme.text;
  paint_icon(spec.action_icon, p, box, ink);
}

}  // namespace

// Returns the responses of the row and, when there is one, of its action. The space is allocated
// even if little of the content fits, so the row height stays constant in the list.
LibraryRowResponse library_row(const LibraryRowSpec& spec, ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  RowFrame f;
  f.theme = Theme::for_ui(ui);
  f.rect = ui.allocate_space({ui.available_size().x, kRowHeight});
  const float x0 = f.rect.min.x, y0 = f.rect.min.y, x1 = f.rect.max.x, y1 = f.rect.max.y;
  const float w = x1 - x0;
  f.cy = (y0 + y1) * 0.5f;
  f.has_action = spec.action_state != kRowNoAction;
  // Clamped to x0 so a row narrower than the action gets an empty click area rather than an
  // inverted one.
  f.row_end = f.has_action ? std::max(x1 - kActionWidth, x0) : x1;

  LibraryRowResponse out;
  interact_row(ui, spec, f, out);
  f.action_hot = out.action && (out.action->hovered || out.action->has_focus);
  // Hovering the action counts as hovering the row, although their click areas are separate;
  // otherwise the highlight would vanish when the pointer moves onto the icon.
  f.hot = out.row.hovered || out.row.has_focus || f.action_hot;
  f.selected = spec.selected != 0;
  // Below 160 units, or with no points, the row falls back to a plain label.
  f.graph = spec.swatch && w >= 160.0f && !spec.points.empty();
  f.colour = spec.colour.value_or(f.theme.accent_text);
  const ui::Painter p = ui.painter().with_clip_rect(f.rect);

  if (f.hot || f.selected) {
    p.rect_filled(f.rect, ui::CornerRadius{},
                  f.selected ? scale_color(f.colour, f.hot ? 0.19f : 0.11f) : f.theme.hover);
    if (f.selected) p.rect_filled({{x0, y0}, {x0 + 2.5f, y1}}, ui::CornerRadius{}, f.colour);
  }
  // The width limits are independent: at 200 units the row is narrow, still shows its graph and
  // uses the larger font. With an action, its label then runs from x0 + 38 to x0 + 170.
  f.narrow = w < 211.0f;
  float text_start = x0 + (f.narrow ? 9.0f : 13.0f);
  if (f.graph) text_start = paint_graph(p, spec, f, text_start);

  const float text_end = f.has_action ? f.row_end - 2.0f : f.row_end - 11.0f;
  const ui::FontId font{w >= 195.0f ? 12.25f : 11.75f, std::string(ui::kProportionalFamily)};
  const float room = std::max(text_end - text_start, 0.0f);
  // Laid out even when there is too little room to paint it, because the elided flag decides
  // whether hovering shows the full label as a tooltip.
  const ElidedLine line = layout_elided(ctx, spec.label, font, room);
  if (room > 10.0f) {
    // Dark ink is for the cream strip, which exists only when a selected row has its graph;
    // without it the label takes the row's colour on the tint.
    const ui::Color32 ink = !f.selected ? f.theme.text : (f.graph ? kInk : f.colour);
    paint_laid_out_text(p, {text_start, f.cy - (line.text ? line.text->size.y : 0.0f) * 0.5f},
                        line.text, ink);
  }
  if (line.elided && out.row.hovered) ui::show_tooltip_text(out.row, spec.label);
  if (f.has_action &&
      (f.hot || spec.action_state == kRowActionOn || spec.action_icon == Icon::MoreHorizontal))
    paint_action(p, spec, f);
  if (out.row.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  return out;
}

}  // namespace ostrel::studio

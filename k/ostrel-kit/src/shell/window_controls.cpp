#include "ostrel/shell/window_controls.h"

#include <array>
#include <cmath>

#include "ostrel/accessibility/descriptions.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "ui/window_zones.h"

namespace ostrel {

namespace {

constexpr ui::Color32 kInactiveLight = ui::Color32::from_rgb(0x55, 0x55, 0x5C);
constexpr float kCornerZone = 12.0f, kEdgeZone = 7.0f;  // points
static_assert(static_cast<int>(ResizeDirection::SouthWest) ==
              static_cast<int>(ui::ResizeEdge::south_west));

}  // namespace

WindowControlLabels window_control_labels(base::Language language) {
  return {std::string(kit_text(language, "window.close")),
          std::string(kit_text(language, "window.minimize")),
          std::string(kit_text(language, "window.maximize")),
          std::string(kit_text(language, "window.restore"))};
}

TitleBarColors title_bar_colors(const ui::Context& ctx) {
  const ui::Visuals& v = ctx.style()->visuals;
  return {v.panel_fill, v.widgets.noninteractive.fg_stroke.color, v.weak_text_color,
          v.faint_bg_color, v.extreme_bg_color};
}

ui::Color32 window_control_light(WindowControlKind kind, bool window_active) {
  if (!window_active) return kInactiveLight;
  switch (kind) {
    case WindowControlKind::Close:
      return ui::Color32::from_rgb(0xFF, 0x5F, 0x57);
    case WindowControlKind::Minimize:
      return ui::Color32::from_rgb(0xFE, 0xBC, 0x2E);
    case WindowControlKind::Maximize:
      break;
  }
  return ui::Color32::from_rgb(0x28, 0xC8, 0x40);
}

void paint_window_control(ui::Ui& ui, const Theme& theme, ui::Rect rect, WindowControlKind kind,
                          bool maximized, bool window_active, bool group_hovered,
                          const ui::Response& button) {
  const ui::Painter p = ui.painter();
  const ui::Vec2 c = rect.center();
  ui::Color32 fill = window_control_light(kind, window_active);
  if (button.pressed) {
    const auto dim = [](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * 0.8f));
    };
    fill = ui::Color32::from_rgba_unmultiplied(dim(fill.r), dim(fill.g), dim(fill.b), 0xCC);
  }
  p.circle(c, 6.5f, fill, {});
  p.circle(c, 6.5f, ui::Color32::transparent(),
           {0.75f, ui::Color32::from_rgba_unmultiplied(0, 0, 0, window_active ? 0x24 : 0x18)});
  if (button.has_focus) p.circle(c, 5.5f, ui::Color32::transparent(), {1.5f, theme.text});
  if (!(group_hovered || button.hovered || button.has_focus)) return;
  const ui::Color32 glyph = ui::Color32::from_rgba_unmultiplied(0, 0, 0, 0x91);
  switch (kind) {
    case WindowControlKind::Close:
      p.line_segment(c - ui::Vec2{2.25f, 2.25f}, c + ui::Vec2{2.25f, 2.25f}, {1.1f, glyph});
      p.line_segment(c - ui::Vec2{2.25f, -2.25f}, c + ui::Vec2{2.25f, -2.25f}, {1.1f, glyph});
      break;
    case WindowControlKind::Minimize:
      p.line_segment(c - ui::Vec2{2.65f, 0.0f}, c + ui::Vec2{2.65f, 0.0f}, {1.2f, glyph});
      break;
    case WindowControlKind::Maximize: {
      using V = ui::Vec2;
      const std::array<std::array<V, 3>, 2> outward{
          {{V{-2.45f, -0.55f}, V{-2.45f, -2.45f}, V{-0.55f, -2.45f}},
           {V{2.45f, 0.55f}, V{2.45f, 2.45f}, V{0.55f, 2.45f}}}};
      const std::array<std::array<V, 3>, 2> inward{
          {{V{-0.55f, -2.45f}, V{-0.55f, -0.55f}, V{-2.45f, -0.55f}},
           {V{0.55f, 2.45f}, V{0.55f, 0.55f}, V{2.45f, 0.55f}}}};
      for (const auto& tri : maximized ? inward : outward)
        p.polygon({c + tri[0], c + tri[1], c + tri[2]}, glyph, {});
      break;
    }
  }
}

bool window_controls(ui::Ui& ui, const Theme& theme, bool maximized, bool window_active,
                     const WindowControlLabels& labels) {
  return window_control_used(ui, theme, maximized, window_active, labels) ==
         WindowControlKind::Close;
}

std::optional<WindowControlKind> window_control_used(ui::Ui& ui, const Theme& theme, bool maximized,
                                                     bool window_active,
                                                     const WindowControlLabels& labels) {
  ui::Context& ctx = ui.ctx();
  const ui::Response area = ui.allocate_response({55.0f, 26.0f}, ui::Sense::hover());
  const bool group_hovered = area.hovered || area.contains_pointer;
  constexpr std::array<WindowControlKind, 3> order{
      WindowControlKind::Minimize, WindowControlKind::Maximize, WindowControlKind::Close};
  constexpr std::uint8_t kNone = 0xFF;
  std::uint8_t used = kNone;
  ui::Rect all = ui::Rect::nothing();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const WindowControlKind kind = order[i];
    const ui::Vec2 centre{area.rect.min.x + 6.5f + 21.0f * static_cast<float>(i),
                          area.rect.center().y};
    const ui::Rect hit = ui::Rect::from_min_size(centre - ui::Vec2{10.0f, 13.0f}, {20.0f, 26.0f});
    const ui::Response button = ui.interact(
        hit, ui::Id::from("orvath-window-control").with_index(static_cast<std::uint64_t>(kind)),
        ui::Sense::click_only());
    const std::string& label = kind == WindowControlKind::Close      ? labels.close
                               : kind == WindowControlKind::Minimize ? labels.minimize
                               : maximized                           ? labels.restore
                                                                     : labels.maximize;
    describe(button, [&] { return button_info(button.enabled, label, false); });
    if (button.enabled) ui::show_tooltip_text(button, label);
    paint_window_control(ui, theme, hit, kind, maximized, window_active, group_hovered, button);
    if (button.clicked()) {
      used = static_cast<std::uint8_t>(kind);
      switch (kind) {
        case WindowControlKind::Minimize:
          ctx.send_command(ui::WindowCommand::minimize);
          break;
        case WindowControlKind::Maximize:
          ctx.send_command(maximized ? ui::WindowCommand::restore : ui::WindowCommand::maximize);
          break;
        case WindowControlKind::Close:
          break;
      }
    }
    all = i == 0 ? hit
                 : ui::Rect{{std::min(all.min.x, hit.min.x), std::min(all.min.y, hit.min.y)},
                            {std::max(all.max.x, hit.max.x), std::max(all.max.y, hit.max.y)}};
  }
  record_window_controls_rect(ctx, all);
  // A use in a pass the toolkit throws away still counts in the next one.
  used = resolve_decision(ctx, key_fixed(keys::kWindowClose), kNone, used);
  if (used == kNone) return std::nullopt;
  return static_cast<WindowControlKind>(used);
}

void begin_window_drag(ui::Context& ctx) {
  ctx.send_command(ui::WindowCommand::start_drag);
}

void window_drag_area(ui::Context& ctx, ui::Rect rect) {
  ctx.add_window_drag_area(rect);
}

void begin_window_resize(ui::Context&, ResizeDirection) {}

std::optional<ResizeDirection> resize_zone(ui::Context& ctx, ui::Rect w, ui::Vec2 p) {
  if (window_controls_cover(ctx, p)) return std::nullopt;
  const std::optional<ui::ResizeEdge> edge = ui::resize_edge_at(w, p, kCornerZone, kEdgeZone);
  if (!edge) return std::nullopt;
  return static_cast<ResizeDirection>(*edge);
}

std::optional<ResizeDirection> borderless_window_edges(ui::Context& ctx, bool maximized_or_full,
                                                       WindowHost* host) {
  if (maximized_or_full) return std::nullopt;
  // The window layer resizes from the system's hit test, which sees the same zones.
  const auto controls = state::read<WindowControlsRect>(ctx, key_fixed(keys::kWindowControlsRect));
  ctx.set_window_resize_edges(kCornerZone, kEdgeZone,
                              controls && controls->pass == ctx.cumulative_pass_nr()
                                  ? std::optional(controls->rect)
                                  : std::nullopt);
  const std::optional<ui::Vec2> pointer = ctx.input().pointer.pos;
  if (!pointer) return std::nullopt;
  const std::optional<ResizeDirection> zone = resize_zone(ctx, ctx.screen_rect(), *pointer);
  if (!zone) return zone;
  switch (*zone) {
    case ResizeDirection::NorthWest:
    case ResizeDirection::SouthEast:
      ctx.set_cursor_icon(ui::CursorIcon::resize_nw_se);
      break;
    case ResizeDirection::NorthEast:
    case ResizeDirection::SouthWest:
      ctx.set_cursor_icon(ui::CursorIcon::resize_ne_sw);
      break;
    case ResizeDirection::West:
    case ResizeDirection::East:
      ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
      break;
    default:
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
      break;
  }
  if (ctx.input().pointer.button_pressed(ui::PointerButton::primary)) {
    if (host)
      host->begin_resize(*zone);
    else
      begin_window_resize(ctx, *zone);
  }
  return zone;
}

ui::Response title_drag_region(ui::Ui& ui, ui::Rect strip, TitleDragMode drag_mode, bool maximized,
                               const std::function<void()>& host_drag) {
  const bool moves = drag_mode != TitleDragMode::HoverOnly;
  const ui::Response drag = ui.interact(strip, ui.make_id("orvath-titlebar-drag"),
                                        moves ? ui::Sense::click_and_drag() : ui::Sense::hover());
  if (!moves) return drag;
  ui::Context& ctx = ui.ctx();
  if (drag.double_clicked)
    ctx.send_command(maximized ? ui::WindowCommand::restore : ui::WindowCommand::maximize);
  if (drag_mode == TitleDragMode::MovesWindow && drag.drag_started_by(ui::PointerButton::primary)) {
    if (host_drag)
      host_drag();
    else
      begin_window_drag(ctx);
  }
  return drag;
}

}  // namespace ostrel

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
constexpr float kActionWidth = 28.0f;
constexpr ui::Color32 kSwatch = rgb_hex(0x0D1419);
constexpr ui::Color32 kCream = rgb_hex(0xF0E2C4);
constexpr ui::Color32 kInk = rgb_hex(0x1C1F22);
constexpr ui::Color32 kLightPlain = rgb_hex(0xBFB8FD);

ui::Color32 white_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(a, a, a, a);
}

void vline(const ui::Painter& p, float x, float y0, float y1, ui::Color32 c) {
  p.line_segment({x, y0}, {x, y1}, ui::Stroke{1.0f, c});
}
void hline(const ui::Painter& p, float x0, float x1, float y, float width, ui::Color32 c) {
  p.line_segment({x0, y}, {x1, y}, ui::Stroke{width, c});
}

}  // namespace

LibraryRowResponse library_row(const LibraryRowSpec& spec, ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const ui::Rect rect = ui.allocate_space({ui.available_size().x, kRowHeight});
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  const float w = x1 - x0, cy = (y0 + y1) * 0.5f;
  const ui::Id row_id = ui.id().with_index(spec.id_seed);
  const bool has_action = spec.action_state != kRowNoAction;
  const float row_end = has_action ? std::max(x1 - kActionWidth, x0) : x1;

  LibraryRowResponse out;
  out.row = ui.interact({{x0, y0}, {row_end, y1}}, row_id, ui::Sense::click_only());
  describe(out.row, [&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::selectable_item;
    info.enabled = ui.is_enabled();
    info.label = spec.label;
    info.selected = spec.selected != 0;
    return info;
  });
  if (has_action) {
    const ui::Response action =
        ui.interact({{x1 - kActionWidth, y0}, {x1, y1}}, row_id.with("action"), ui::Sense::click_only());
    describe(action, [&] {
      return button_info_with_state(ui.is_enabled(), spec.action_hover_text,
                                    spec.action_state == kRowActionOn);
    });
    if (action.hovered) {
      ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
      ui::show_tooltip_text(action, spec.action_hover_text);
    }
    out.action = action;
  }
  const bool action_hot = out.action && (out.action->hovered || out.action->has_focus);
  const bool hot = out.row.hovered || out.row.has_focus || action_hot;
  const bool selected = spec.selected != 0;
  const bool graph = spec.swatch && w >= 160.0f && !spec.points.empty();
  const ui::Color32 colour = spec.colour.value_or(theme.accent_text);
  const ui::Painter p = ui.painter().with_clip_rect(rect);

  if (hot || selected) {
    p.rect_filled(rect, ui::CornerRadius{},
                  selected ? scale_color(colour, hot ? 0.19f : 0.11f) : theme.hover);
    if (selected) p.rect_filled({{x0, y0}, {x0 + 2.5f, y1}}, ui::CornerRadius{}, colour);
  }

  const bool narrow = w < 211.0f;
  float text_start = x0 + (narrow ? 9.0f : 13.0f);
  if (graph) {
    const float sw = narrow ? 33.0f : 50.0f;
    p.rect_filled({{x0, y0}, {x0 + sw, y1}}, ui::CornerRadius{}, kSwatch);
    vline(p, x0 + sw, y0, y1, white_at(theme.dark ? 36 : 130));
    if (selected) {
      const ui::Rect strip{{x0 + sw + 1.0f, y0 + 1.0f}, {x1, y1 - 1.0f}};
      p.rect_filled(strip, ui::CornerRadius{}, hot ? mix(kCream, ui::Color32::white(), 0.28f) : kCream);
      hline(p, strip.min.x, strip.max.x, strip.min.y + 0.5f, 1.0f, white_at(140));
      hline(p, strip.min.x, strip.max.x, strip.max.y - 0.5f, 1.0f,
            ui::Color32::from_rgba_premultiplied(0, 0, 0, 91));
      p.rect_filled({{x0, y0}, {x0 + 3.0f, y1}}, ui::CornerRadius{}, colour);
      p.polygon({{x0 + sw - 4.0f, cy}, {x0 + sw + 2.0f, cy - 4.0f}, {x0 + sw + 2.0f, cy + 4.0f}}, kCream,
                ui::Stroke{});
    } else if (hot) {
      p.rect_filled({{x0, y0}, {x0 + sw, y1}}, ui::CornerRadius{}, scale_color(colour, 0.13f));
    }

    const bool with_swatch = spec.swatch != 0;
    if (with_swatch) text_start -= 2.0f;
    const float gw = narrow ? 19.0f : 31.0f;
    const float left = text_start, right = text_start + gw;
    const std::size_t n = spec.points.size();
    if (n >= 2) {
      std::vector<ui::Vec2> pts(n);
      for (std::size_t i = 0; i < n; ++i) {
        float v = spec.points[i];
        v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        const float f = static_cast<float>(i) / static_cast<float>(n - 1);
        pts[i] = {left + (right - left) * f, cy - v * 16.0f * 0.49f};
      }
      const bool lit = hot || selected;
      if (spec.graph_mode == 0) {
        ui::Color32 plain = lit ? colour : scale_color(mix(colour, theme.text_muted, 0.58f), 0.86f);
        if (with_swatch && !theme.dark) plain = kLightPlain;
        hline(p, left, right, cy, 1.0f, scale_color(plain, 0.2f));
        p.polyline(std::move(pts), ui::Stroke{1.4f, plain});
      } else {
        ui::Color32 a = spec.graph_a, b = spec.graph_b;
        if (lit && selected) {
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
          mesh_strip_push(*mesh, i > 0, pts[i], {pts[i].x, cy}, scale_color(c, 0.48f * k),
                          scale_color(c, 0.1f * k));
          colours.push_back(scale_color(c, k));
        }
        p.add(ui::MeshShape{std::move(mesh)});
        p.polyline_colored(std::move(pts), std::move(colours), 1.45f);
      }
    }
    text_start += gw + (with_swatch ? (narrow ? 12.0f : 16.0f) : (narrow ? 7.0f : 10.0f));
  }

  const float text_end = has_action ? row_end - 2.0f : row_end - 11.0f;
  const ui::FontId font{w >= 195.0f ? 12.25f : 11.75f, std::string(ui::kProportionalFamily)};
  const float room = std::max(text_end - text_start, 0.0f);
  const ElidedLine line = layout_elided(ctx, spec.label, font, room);
  if (room > 10.0f) {
    const ui::Color32 ink = !selected ? theme.text : (graph ? kInk : colour);
    paint_laid_out_text(p, {text_start, cy - (line.text ? line.text->size.y : 0.0f) * 0.5f}, line.text, ink);
  }
  if (line.elided && out.row.hovered) ui::show_tooltip_text(out.row, spec.label);

  if (has_action && (hot || spec.action_state == kRowActionOn || spec.action_icon == Icon::MoreHorizontal)) {
    const ui::Vec2 centre{x1 - kActionWidth * 0.5f, cy};
    const ui::Rect box{{centre.x - 7.5f, centre.y - 7.5f}, {centre.x + 7.5f, centre.y + 7.5f}};
    if (action_hot) p.circle(centre, 11.0f, scale_color(theme.text, 0.1f), ui::Stroke{});
    ui::Color32 ink = theme.text_muted;
    if (graph && selected) ink = kInk;
    else if (spec.action_state == kRowActionOn) ink = theme.warning;
    else if (hot) ink = theme.text;
    paint_icon(spec.action_icon, p, box, ink);
  }
  if (out.row.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  return out;
}

}  // namespace ostrel::studio

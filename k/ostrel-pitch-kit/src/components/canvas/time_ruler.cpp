#include "ostrel/pitch/canvas/time_ruler.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/canvas_grid.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

constexpr std::int64_t kMaxTicks = 256;  // see the grid's time lines

}  // namespace

std::string ruler_label(double t, double step) {
  const auto m = base::saturating_floor<std::uint64_t>(t / 60.0);
  const double s = t - 60.0 * static_cast<double>(m);
  if (m > 0) return fmt::format("{}:{:04.1f}", m, s);
  if (step < 0.5) return fmt::format("{:.2f}s", s);
  if (step < 1.0) return fmt::format("{:.1f}s", s);
  return fmt::format("{:.0f}s", s);
}

RulerResponse show_time_ruler(ui::Ui& ui, ui::Rect r, const CanvasLayout& l, const Theme& theme,
                              const RulerInput& in, CanvasView& view) {
  const bool dark = theme.dark;
  const ui::Painter painter = ui.painter().with_clip_rect(r.intersect(ui.clip_rect()));
  const float width = l.notes.width();
  auto x_of = [&](double t) { return l.x_of(t); };
  auto time_at = [&](float x) {
    const double t = l.start + l.span * static_cast<double>(x - l.notes.min.x) /
                                   static_cast<double>(std::fmax(width, 1.0f));
    return clamp_value(t, 0.0, std::fmax(in.total, 0.0));
  };

  // 1-3. Background, edges, caption.
  painter.rect_filled(r, {}, dark ? rgb(18, 20, 27) : rgb(241, 243, 248));
  painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1.0f, theme.border});
  painter.line_segment({l.key.max.x, r.min.y}, {l.key.max.x, r.max.y}, {1.0f, theme.border});
  painter.text({(r.min.x + l.key.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f},
               ui::Align2::center_center(), in.caption,
               ui::FontId{10.0f, std::string(ui::kProportionalFamily)}, theme.text_muted);

  // 4. The interaction area.
  const ui::Response resp = ui.interact({{l.notes.min.x, r.min.y}, r.max}, in.base_id.with("ruler"),
                                        ui::Sense::click_and_drag());

  // 5. Range.
  std::optional<TimeRange> range = in.range;
  if (view.drag) {
    if (const auto* s = view.drag->get<DragPreview::RulerSelect>())
      range = TimeRange{std::fmin(s->start, s->end), std::fmax(s->start, s->end)};
  }
  if (range && range->hi > range->lo + 0.01) {
    const float xa = clamp_value(x_of(range->lo), l.notes.min.x, r.max.x);
    const float xb = clamp_value(x_of(range->hi), l.notes.min.x, r.max.x);
    if (xb > xa + 1.0f) {
      const ui::Color32 c = dark ? rgb(232, 142, 66) : rgb(204, 88, 24);
      painter.rect_filled({{xa, r.min.y + 2.0f}, {xb, r.max.y - 2.0f}},
                          ui::CornerRadius::same(3.0f), at_percent(c, dark ? 22.0f : 16.0f));
      painter.line_segment({xa, r.min.y + 2.5f}, {xb, r.min.y + 2.5f}, {2.0f, c});
    }
  }

  // 6. Ticks, on the grid's step.
  const double step = time_grid_step(l.span, width);
  const std::int64_t k0 = base::saturating_floor<std::int64_t>(l.start / step);
  const std::int64_t k1 = base::saturating_ceil<std::int64_t>((l.start + l.span) / step);
  if (k1 >= k0 && k1 - k0 <= kMaxTicks) {
    const ui::FontId mono{10.0f, std::string(ui::kMonospaceFamily)};
    for (std::int64_t k = k0; k <= k1; ++k) {
      const double t = static_cast<double>(k) * step;
      const float x = x_of(t);
      if (t < 0.0 || x < l.notes.min.x - 2.0f || x > r.max.x + 2.0f) continue;
      painter.line_segment({x, r.max.y - 8.0f}, {x, r.max.y - 1.0f},
                           {1.0f, at_percent(theme.border, 95.0f)});
      // A label the ruler's right end would cut ends at that end instead, left of its
      // tick.
      const ui::GalleyPtr label = ui.ctx().layout_text(ruler_label(t, step), mono, theme.text_muted,
                                                       std::numeric_limits<float>::infinity());
      if (label)
        painter.galley({std::fmin(x + 4.0f, r.max.x - 2.0f - label->size.x), r.min.y + 5.0f},
                       label);
      const float xh = x_of(t + step / 2.0);
      if (l.notes.min.x < xh && xh < r.max.x)
        painter.line_segment({xh, r.max.y - 4.0f}, {xh, r.max.y - 1.0f},
                             {1.0f, at_percent(theme.border, 55.0f)});
    }
  }

  // 7. Playhead.
  const float xp = x_of(in.playhead);
  if (l.notes.min.x <= xp && xp <= r.max.x)
    painter.polygon(
        {{xp - 5.5f, r.max.y - 10.0f}, {xp + 5.5f, r.max.y - 10.0f}, {xp, r.max.y - 1.0f}},
        dark ? rgb(241, 245, 249) : rgb(30, 41, 59), {});

  // Interaction.
  ui::Context& ctx = ui.ctx();
  const ui::PointerState& pointer = ctx.input().pointer;
  const bool primary_down = pointer.is_down(ui::PointerButton::primary);
  const bool shift = ctx.input().modifiers.shift;
  std::optional<ui::Vec2> at = resp.interact_pointer_pos;
  if (at && !at->is_finite()) at.reset();
  RulerResponse out;

  if (resp.hovered && !view.drag) ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
  if (resp.clicked_primary && resp.double_clicked) {
    out.range_change = RulerResponse::Range::clear;
    return out;
  }
  if (resp.drag_started && primary_down && shift) {
    if (at) {
      const double t = time_at(at->x);
      view.drag = DragPreview{DragPreview::RulerSelect{t, t}};
    }
    return out;
  }
  if (view.drag) {
    if (const auto* z = view.drag->get<DragPreview::RulerZoom>()) {
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
      if (at) {
        const double zoom = clamp_value(
            z->zoom * std::exp2(static_cast<double>(at->y - z->press_y) / 70.0), 1.0, 24.0);
        view.time.zoom_about(in.total, zoom / std::fmax(view.time.zoom, 1.0), z->anchor);
      }
      if (!primary_down) view.drag.reset();
      return out;
    }
    if (auto* s = view.drag->get<DragPreview::RulerSelect>()) {
      if (at) s->end = time_at(at->x);
      if (!primary_down) {
        const double lo = std::fmin(s->start, s->end);
        const double hi = std::fmax(s->start, s->end);
        view.drag.reset();
        if (hi - lo > 0.05) {
          out.range_change = RulerResponse::Range::set;
          out.lo = lo;
          out.hi = hi;
        }
      }
      return out;
    }
  }
  if (resp.dragged_by(ui::PointerButton::primary) && primary_down && !shift) {
    const float scale = ctx.layer_transform(resp.layer).scale;
    const ui::Vec2 d = resp.drag_delta * scale;
    if (std::fabs(d.y) > 2.5f && std::fabs(d.y) > 1.4f * std::fabs(d.x)) {
      if (pointer.press_origin) {
        const ui::Vec2 p = ctx.layer_transform(resp.layer).invert(*pointer.press_origin);
        view.drag = DragPreview{DragPreview::RulerZoom{
            clamp_value(static_cast<double>(p.x - l.notes.min.x) / std::fmax(width, 1.0f), 0.0,
                        1.0),
            view.time.zoom, p.y}};
      }
      return out;
    }
    if (at) out.seek = time_at(at->x);
    return out;
  }
  if (resp.clicked_primary && at) out.seek = time_at(at->x);
  return out;
}

}  // namespace ostrel::pitch

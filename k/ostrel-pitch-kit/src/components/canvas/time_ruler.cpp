/*
 * Draws the time strip of the canvas and turns pointer input on it into seeks, range changes and
 * zooms. Each call of show_time_ruler builds the geometry from the layout, paints from back to
 * front and handles input last. A gesture lives in view.drag between calls: one call stores it,
 * later calls advance it, and the call that finds the primary button up ends it. Seeks and range
 * changes go back in the returned response, while zooming alters the view directly.
 */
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

// The step decides the decimals only below one minute: t = 2.25 with step 0.25 gives "2.25s". From
// a minute on, the seconds are zero-padded to four characters, so 65 gives "1:05.0".
std::string ruler_label(double t, double step) {
  const auto m = base::saturating_floor<std::uint64_t>(t / 60.0);
  const double s = t - 60.0 * static_cast<double>(m);
  if (m > 0) return fmt::format("{}:{:04.1f}", m, s);
  if (step < 0.5) return fmt::format("{:.2f}s", s);
  if (step < 1.0) return fmt::format("{:.1f}s", s);
  return fmt::format("{:.0f}s", s);
}

namespace {

// The ruler's geometry: the canvas layout and the time under a point.
struct RulerGeometry {
  ui::Rect r;
  // Held by reference, so the geometry must not outlive the layout it was built from.
  const CanvasLayout& l;
  double total = 0.0;  // seconds

  float x_of(double t) const { return l.x_of(t); }
  // With start 2, span 10 and a 500-point note area, a point 100 points in gives 2 + 10 * 100 /
  // 500 = 4 s. The width counts as at least 1 to avoid dividing by zero.
  double time_at(float x) const {
    const double t = l.start + l.span * static_cast<double>(x - l.notes.min.x) /
                                   static_cast<double>(std::fmax(l.notes.width(), 1.0f));
    // Raising a negative total to 0 keeps the upper limit from falling below the lower one.
    return clamp_value(t, 0.0, std::fmax(total, 0.0));
  }
};

// Background, edges, caption.
void paint_ruler_ground(const ui::Painter& painter, const RulerGeometry& g, const Theme& theme,
                        const RulerInput& in) {
  const ui::Rect r = g.r;
  const CanvasLayout& l = g.l;
  painter.rect_filled(r, {}, theme.dark ? rgb(18, 20, 27) : rgb(241, 243, 248));
  // The half-point offset keeps the one-point line wholly inside the strip.
  painter.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1.0f, theme.border});
  painter.line_segment({l.key.max.x, r.min.y}, {l.key.max.x, r.max.y}, {1.0f, theme.border});
  painter.text({(r.min.x + l.key.max.x) / 2.0f, (r.min.y + r.max.y) / 2.0f},
               ui::Align2::center_center(), in.caption,
               ui::FontId{10.0f, std::string(ui::kProportionalFamily)}, theme.text_muted);
}

// The range: the one being selected, else the input's.
void paint_range(const ui::Painter& painter, const RulerGeometry& g, const Theme& theme,
                 const RulerInput& in, const CanvasView& view) {
  const ui::Rect r = g.r;
  std::optional<TimeRange> range = in.range;
  // A running selection replaces the input's range. Its ends are sorted because dragging left puts
  // the end before the start.
  if (view.drag) {
    if (const auto* s = view.drag->get<DragPreview::RulerSelect>())
      range = TimeRange{std::fmin(s->start, s->end), std::fmax(s->start, s->end)};
  }
  if (!range || range->hi <= range->lo + 0.01) return;
  // Both ends are held to the note area, so a range scrolled wholly out of view collapses to no
  // width and fails the test below.
  const float xa = clamp_value(g.x_of(range->lo), g.l.notes.min.x, r.max.x);
  const float xb = clamp_value(g.x_of(range->hi), g.l.notes.min.x, r.max.x);
  if (xb > xa + 1.0f) {
    const ui::Color32 c = theme.dark ? rgb(232, 142, 66) : rgb(204, 88, 24);
    painter.rect_filled({{xa, r.min.y + 2.0f}, {xb, r.max.y - 2.0f}}, ui::CornerRadius::same(3.0f),
                        at_percent(c, theme.dark ? 22.0f : 16.0f));
    painter.line_segment({xa, r.min.y + 2.5f}, {xb, r.min.y + 2.5f}, {2.0f, c});
  }
}

// Ticks on the grid's step, labelled, with half-step ticks between.
void paint_ticks(ui::Ui& ui, const ui::Painter& painter, const RulerGeometry& g,
                 const Theme& theme) {
  const ui::Rect r = g.r;
  const CanvasLayout& l = g.l;
  const double step = time_grid_step(l.span, l.notes.width());
  // Rounding outwards covers the whole window: start 2.3, span 10 and step 0.5 give indices 4 to
  // 25. Each time is computed from its index, so rounding errors do not add up along the ruler.
  const std::int64_t k0 = base::saturating_floor<std::int64_t>(l.start / step);
  const std::int64_t k1 = base::saturating_ceil<std::int64_t>((l.start + l.span) / step);
  // Bounds the work of one call; beyond the limit no tick is painted at all.
  if (k1 < k0 || k1 - k0 > kMaxTicks) return;
  const ui::FontId mono{10.0f, std::string(ui::kMonospaceFamily)};
  for (std::int64_t k = k0; k <= k1; ++k) {
    const double t = static_cast<double>(k) * step;
    const float x = g.x_of(t);
    if (t < 0.0 || x < l.notes.min.x - 2.0f || x > r.max.x + 2.0f) continue;
    painter.line_segment({x, r.max.y - 8.0f}, {x, r.max.y - 1.0f},
                         {1.0f, at_percent(theme.border, 95.0f)});
    // A label the ruler's right end would cut ends at that end instead, left of its
    // tick.
    const ui::GalleyPtr label = ui.ctx().layout_text(ruler_label(t, step), mono, theme.text_muted,
                                                     std::numeric_limits<float>::infinity());
    // With the right end at 600 and a label 30 wide, a tick at 580 gets its label at 568 instead
    // of 584.
    if (label)
      painter.galley({std::fmin(x + 4.0f, r.max.x - 2.0f - label->size.x), r.min.y + 5.0f}, label);
    const float xh = g.x_of(t + step / 2.0);
    if (l.notes.min.x < xh && xh < r.max.x)
      painter.line_segment({xh, r.max.y - 4.0f}, {xh, r.max.y - 1.0f},
                           {1.0f, at_percent(theme.border, 55.0f)});
  }
}

void paint_playhead_mark(const ui::Painter& painter, const RulerGeometry& g, const Theme& theme,
                         double playhead) {
  const ui::Rect r = g.r;
  const float xp = g.x_of(playhead);
  if (g.l.notes.min.x <= xp && xp <= r.max.x)
    painter.polygon(
        {{xp - 5.5f, r.max.y - 10.0f}, {xp + 5.5f, r.max.y - 10.0f}, {xp, r.max.y - 1.0f}},
        theme.dark ? rgb(241, 245, 249) : rgb(30, 41, 59), {});
}

// A ruler drag under way: a zoom follows the pointer's height, a range selection its
// time; both end with the button. False when no ruler drag runs.
bool continue_ruler_drag(ui::Context& ctx, const RulerGeometry& g, const RulerInput& in,
                         std::optional<ui::Vec2> at, bool primary_down, CanvasView& view,
                         RulerResponse& out) {
  // The view's drag may also be another gesture, which is left untouched here.
  if (!view.drag) return false;
  if (const auto* z = view.drag->get<DragPreview::RulerZoom>()) {
    ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
    if (at) {
      // Measured from the zoom and height at the press, so a resting pointer keeps the zoom
      // steady. Moving 70 points down doubles it: 3 becomes 6.
      const double zoom = clamp_value(
          z->zoom * std::exp2(static_cast<double>(at->y - z->press_y) / 70.0), 1.0, 24.0);
      // Passes the ratio of target to current zoom, so what earlier calls applied is not counted
      // twice.
      view.time.zoom_about(in.total, zoom / std::fmax(view.time.zoom, 1.0), z->anchor);
    }
    if (!primary_down) view.drag.reset();
    return true;
  }
  if (auto* s = view.drag->get<DragPreview::RulerSelect>()) {
    if (at) s->end = g.time_at(at->x);
    if (!primary_down) {
      // s points into view.drag, so both ends are copied out before the reset destroys it.
      const double lo = std::fmin(s->start, s->end);
      const double hi = std::fmax(s->start, s->end);
      view.drag.reset();
      // A selection of 0.05 s or less reports nothing, which leaves the range as it was.
      if (hi - lo > 0.05) {
        out.range_change = RulerResponse::Range::set;
        out.lo = lo;
        out.hi = hi;
      }
    }
    return true;
  }
  return false;
}

// A plain primary drag: mostly vertical it starts a zoom about the press, else it
// seeks.
void drag_on_ruler(ui::Context& ctx, const ui::Response& resp, const RulerGeometry& g,
                   std::optional<ui::Vec2> at, CanvasView& view, RulerResponse& out) {
  const ui::PointerState& pointer = ctx.input().pointer;
  const float scale = ctx.layer_transform(resp.layer).scale;
  // Scaled before the tests: at scale 2 a vertical delta of 1.5 counts as 3 and passes the 2.5
  // limit.
  const ui::Vec2 d = resp.drag_delta * scale;
  // A delta of (2, 3) zooms, since 3 exceeds 2.8; (3, 4) seeks, since 4 does not exceed 4.2.
  if (std::fabs(d.y) > 2.5f && std::fabs(d.y) > 1.4f * std::fabs(d.x)) {
    if (pointer.press_origin) {
      // The press is brought into the layer's coordinates to match the layout. Its fraction of the
      // note width becomes the anchor: 125 points into 500 gives 0.25.
      const ui::Vec2 p = ctx.layer_transform(resp.layer).invert(*pointer.press_origin);
      view.drag = DragPreview{DragPreview::RulerZoom{
          clamp_value(
              static_cast<double>(p.x - g.l.notes.min.x) / std::fmax(g.l.notes.width(), 1.0f), 0.0,
              1.0),
          view.time.zoom, p.y}};
    }
    return;
  }
  if (at) out.seek = g.time_at(at->x);
}

// A double click clears the range, a shifted drag starts selecting one, a running
// drag goes on, a plain drag zooms or seeks and a click seeks.
RulerResponse handle_ruler_input(ui::Context& ctx, const ui::Response& resp, const RulerGeometry& g,
                                 const RulerInput& in, CanvasView& view) {
  const ui::PointerState& pointer = ctx.input().pointer;
  const bool primary_down = pointer.is_down(ui::PointerButton::primary);
  const bool shift = ctx.input().modifiers.shift;
  std::optional<ui::Vec2> at = resp.interact_pointer_pos;
  if (at && !at->is_finite()) at.reset();
  RulerResponse out;

  if (resp.hovered && !view.drag) ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
  // Tested first, because the click branch at the end would otherwise seek as well.
  if (resp.clicked_primary && resp.double_clicked) {
    out.range_change = RulerResponse::Range::clear;
    return out;
  }
  if (resp.drag_started && primary_down && shift) {
    if (at) {
      const double t = g.time_at(at->x);
      view.drag = DragPreview{DragPreview::RulerSelect{t, t}};
    }
    return out;
  }
  // Shift is not tested here, so a selection goes on after the key is let go.
  if (continue_ruler_drag(ctx, g, in, at, primary_down, view, out)) return out;
  if (resp.dragged_by(ui::PointerButton::primary) && primary_down && !shift) {
    drag_on_ruler(ctx, resp, g, at, view, out);
    return out;
  }
  if (resp.clicked_primary && at) out.seek = g.time_at(at->x);
  return out;
}

}  // namespace

RulerResponse show_time_ruler(ui::Ui& ui, ui::Rect r, const CanvasLayout& l, const Theme& theme,
                              const RulerInput& in, CanvasView& view) {
  const ui::Painter painter = ui.painter().with_clip_rect(r.intersect(ui.clip_rect()));
  const RulerGeometry g{r, l, in.total};
  paint_ruler_ground(painter, g, theme, in);
  // The area starts at the notes' left edge, so the key column takes no ruler input.
  const ui::Response resp = ui.interact({{l.notes.min.x, r.min.y}, r.max}, in.base_id.with("ruler"),
                                        ui::Sense::click_and_drag());
  paint_range(painter, g, theme, in, view);
  paint_ticks(ui, painter, g, theme);
  paint_playhead_mark(painter, g, theme, in.playhead);
  // Runs after the painting, so a change to the drag or zoom shows in the ruler on the next call.
  return handle_ruler_input(ui.ctx(), resp, g, in, view);
}

}  // namespace ostrel::pitch

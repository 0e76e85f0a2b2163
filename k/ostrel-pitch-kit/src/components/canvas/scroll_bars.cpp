/*
 * Runs and paints a vertical and a horizontal scroll bar whose thumbs can be dragged to scroll, or
 * by an edge to zoom. Each frame, vertical_thumb or horizontal_thumb derives the geometry from the
 * CanvasView, the pointer is tested against it, and the view is changed for later use. What was
 * grabbed at the press is kept in the context's memory under the bar's id, because the functions
 * start afresh each frame. A double click resets the zoom, and a click beside the thumb jumps
 * there. The bar is painted last.
 */
#include "ostrel/pitch/canvas/scroll_bars.h"

#include <cmath>
#include <optional>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Reaches to both sides of a thumb edge, so an edge can be grabbed from slightly outside the
// thumb.
constexpr float kEdgeZone = 7.0f;

ui::Color32 track_colour(const Theme& theme) {
  return theme.dark ? ui::Color32::from_rgba_premultiplied(16, 18, 24, 255) : theme.background;
}

// The hover position is taken through the inverse layer transform, so it can be compared with the
// bar's own rectangles.
std::optional<ui::Vec2> hover_point(ui::Context& ctx, const ui::Response& r) {
  if (!r.hovered) return std::nullopt;
  const auto pos = ctx.pointer_hover_pos();
  if (!pos || !pos->is_finite()) return std::nullopt;
  return ctx.layer_transform(r.layer).invert(*pos);
}

// Prefers the place where the button went down. By the time a drag is reported the pointer may
// have moved on, and testing that later position could pick the wrong part of the thumb.
std::optional<ui::Vec2> press_point(ui::Context& ctx, const ui::Response& r) {
  if (const auto& o = ctx.input().pointer.press_origin; o && o->is_finite())
    return ctx.layer_transform(r.layer).invert(*o);
  if (r.interact_pointer_pos && r.interact_pointer_pos->is_finite()) return r.interact_pointer_pos;
  return std::nullopt;
}

std::optional<ui::Vec2> pointer_point(const ui::Response& r) {
  if (r.interact_pointer_pos && r.interact_pointer_pos->is_finite()) return r.interact_pointer_pos;
  return std::nullopt;
}

// Keeps the visible window inside the total: with total 10 and window 2 the latest start is 8. A
// window longer than the total gives 0, as does a non-finite start.
double clamp_start(double s, double total, double window) {
  if (!std::isfinite(s)) return 0.0;
  return clamp_value(s, 0.0, std::fmax(total - std::fmax(window, 0.15), 0.0));
}

}  // namespace

// Thumb length is the visible share of the content, and its position the scrolled share. With bar
// and viewport 300, content 1200 and offset 450: length 75, travel 225, scrollable 900, and the
// top sits 112.5 below the bar's top.
VerticalThumb vertical_thumb(ui::Rect bar, float viewport_height, float content_height,
                             const CanvasView& view) {
  VerticalThumb t;
  const float u = std::fmax(bar.height(), 1.0f);
  const float least = std::fmin(u, 24.0f);
  // A pending request takes precedence over the present offset, so the thumb already stands where
  // the view is about to scroll.
  float offset = view.scroll_pending ? view.scroll_request : view.scroll_offset;
  const float content = std::fmax(std::fmax(content_height, viewport_height), 1.0f);
  const float d = content - viewport_height;
  offset = std::fmin(std::fmax(offset, 0.0f), d);
  if (!std::isfinite(offset)) offset = 0.0f;
  // With a pixel or less to scroll, the thumb rests at the top, which also avoids dividing by
  // zero.
  const float f = d > 1.0f ? clamp_value(offset / d, 0.0f, 1.0f) : 0.0f;
  const float length = clamp_value(viewport_height / content * u, least, u);
  // At least 1, because the drag code divides by it even when the thumb fills the bar.
  t.travel = std::fmax(u - length, 1.0f);
  t.scrollable = d;
  t.offset = offset;
  const float top = bar.min.y + f * t.travel;
  t.thumb = {{bar.min.x + 2.0f, top}, {bar.max.x - 2.0f, std::fmin(bar.max.y, top + length)}};
  return t;
}

// Maps the visible time range onto the track. For total 10, start 2.5, window 5 and a track of
// 400, the thumb is 200 wide and begins 100 into the track. Totals under 0.5 count as 0.5.
HorizontalThumb horizontal_thumb(ui::Rect bar, double total, const CanvasView& view) {
  HorizontalThumb h;
  const double t = std::fmax(total, 0.5);
  const TimeView::Range r = view.time.visible_range(total);
  const double s = clamp_value(r.start / t, 0.0, 1.0);
  const double e = clamp_value((r.start + r.window) / t, s, 1.0);
  h.track_left = bar.min.x + 64.0f;
  h.track_right = std::fmax(bar.max.x - 14.0f, bar.min.x + 64.0f + 32.0f);
  const float d = std::fmax(h.track_right - h.track_left, 1.0f);
  // A thumb widened to the 22 minimum could overrun the track near its end, so the left side is
  // then pulled back to fit.
  const float width = std::fmax(static_cast<float>(e - s) * d, std::fmin(d, 22.0f));
  const float left = std::fmax(
      h.track_left, std::fmin(h.track_left + static_cast<float>(s) * d, h.track_right - width));
  const float right = std::fmin(h.track_right, left + width);
  h.thumb = {{left, bar.min.y + 2.0f}, {right, bar.max.y - 2.0f}};
  h.zoomed = view.time.zoom > 1.02;
  return h;
}

void vertical_scroll_bar(ui::Ui& ui, ui::Id base_id, ui::Rect bar, float viewport_height,
                         float content_height, CanvasView& view) {
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const ui::Id id = base_id.with("vscroll");
  const ui::Response resp = ui.interact(bar, id, ui::Sense::click_and_drag());
  const VerticalThumb g = vertical_thumb(bar, viewport_height, content_height, view);
  const bool primary_down = ctx.input().pointer.is_down(ui::PointerButton::primary);
  // Returns 1 for the top edge, 2 for the bottom edge and 0 for anything else. The top is tested
  // first, so it wins where the two zones overlap.
  auto edge = [&](float y) {
    if (std::fabs(y - g.thumb.min.y) <= kEdgeZone) return 1;
    if (std::fabs(y - g.thumb.max.y) <= kEdgeZone) return 2;
    return 0;
  };

  bool thumb_hot = false;
  if (const auto hp = hover_point(ctx, resp)) {
    if (edge(hp->y) != 0) {
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
      thumb_hot = true;
    } else if (g.thumb.contains(*hp)) {
      ctx.set_cursor_icon(ui::CursorIcon::grab);
      thumb_hot = true;
    }
  }

  std::optional<VerticalBarDrag> drag = ctx.memory().read<VerticalBarDrag>(id);
  // Must come before the single-click branch, since a double click sets clicked_primary as well
  // and would otherwise jump the view.
  if (resp.clicked_primary && resp.double_clicked) {
    view.row_height = kDefaultRowHeight;
    view.centred = false;
    view.scroll_pending = false;
  } else if (resp.drag_started && primary_down) {
    if (const auto p = press_point(ctx, resp)) {
      VerticalBarDrag d;
      d.press_y = p->y;
      d.mode = edge(p->y);
      // The stored value depends on the mode: the scroll offset for a move, the row height for an
      // edge. Later frames work from this value and the press position, so rounding or clamping in
      // one frame does not build up.
      d.value = d.mode == 0 ? g.offset : view.row_height;
      ctx.memory().write(id, d);
      drag = d;
    }
  } else if (resp.dragged && primary_down && drag) {
    if (const auto p = pointer_point(resp)) {
      if (drag->mode == 0) {
        // Converts thumb pixels to content pixels: with travel 225 and scrollable 900, moving 45
        // scrolls 45 / 225 * 900 = 180.
        const float offset = drag->value + (p->y - drag->press_y) / g.travel * g.scrollable;
        view.scroll_pending = true;
        view.scroll_request = std::isfinite(offset) ? std::fmin(std::fmax(offset, 0.0f),
                                                                std::fmax(g.scrollable, 0.0f))
                                                    : 0.0f;
        ctx.set_cursor_icon(ui::CursorIcon::grabbing);
      } else {
        // Positive means the edge moves towards the middle of the thumb. A shorter thumb shows
        // less content, so rows grow: 75 pixels inwards double the height held at the press, 75
        // outwards halve it, within the limits.
        const float e = drag->mode == 1 ? p->y - drag->press_y : drag->press_y - p->y;
        const float rows =
            clamp_value(drag->value * std::exp2(e / 75.0f), kMinRowHeight, kMaxRowHeight);
        if (std::isfinite(rows))
          view.zoom_rows(rows / std::fmax(view.row_height, 1.0f), 0.5f * viewport_height);
        ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
      }
    }
  } else if (resp.drag_stopped_by(ui::PointerButton::primary)) {
    // Forgetting the drag here also ends the highlight, which stays on as long as a stored drag
    // exists.
    ctx.memory().remove<VerticalBarDrag>(id);
    drag.reset();
  } else if (resp.clicked_primary) {
    const auto p = pointer_point(resp);
    if (p && !g.thumb.contains(*p)) {
      const float content = std::fmax(73.0f * view.row_height, viewport_height);
      const float u = std::fmax(bar.height(), 1.0f);
      // Centres the viewport on the clicked share of the content: halfway down, with content 1200
      // and viewport 300, gives 600 - 150 = 450.
      const float offset = clamp_value(
          clamp_value((p->y - bar.min.y) / u, 0.0f, 1.0f) * content - 0.5f * viewport_height, 0.0f,
          std::fmax(content - viewport_height, 0.0f));
      view.scroll_pending = true;
      view.scroll_request = std::isfinite(offset) ? offset : 0.0f;
    }
  }

  // Painted from the geometry this frame began with.
  const ui::Painter painter = ui.painter().with_clip_rect(bar.intersect(ui.clip_rect()));
  painter.rect_filled(bar, {}, track_colour(theme));
  painter.line_segment({bar.min.x + 0.5f, bar.min.y}, {bar.min.x + 0.5f, bar.max.y},
                       {1.0f, at_percent(theme.border, 65.0f)});
  painter.rect_filled({{bar.min.x + 3.0f, bar.min.y}, {bar.max.x - 3.0f, bar.max.y}},
                      ui::CornerRadius::same(3.0f), at_percent(theme.border, 28.0f));
  const bool hot = thumb_hot || drag.has_value();
  const ui::Color32 fill = hot ? at_percent(theme.accent, theme.dark ? 76.0f : 66.0f)
                               : at_percent(theme.text_muted, 45.0f);
  painter.rect(g.thumb, ui::CornerRadius::same(4.0f), fill, {1.0f, at_percent(theme.border, 70.0f)},
               ui::StrokeKind::inside);
  // Grip lines sit 4 inside each end, so they are left out on thumbs too short to keep them apart.
  if (g.thumb.height() >= 28.0f) {
    const ui::Stroke grip{1.1f, at_percent(theme.text, 48.0f)};
    for (float y : {g.thumb.min.y + 4.0f, g.thumb.max.y - 4.0f})
      painter.line_segment({bar.min.x + 4.0f, y}, {bar.max.x - 4.0f, y}, grip);
  }
}

void horizontal_scroll_bar(ui::Ui& ui, ui::Id base_id, float width, double total,
                           CanvasView& view) {
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const ui::Id id = base_id.with("hscroll");
  const ui::Rect bar = ui.allocate_space({width, 13.0f});
  const ui::Response resp = ui.interact(bar, id, ui::Sense::click_and_drag());
  const HorizontalThumb g = horizontal_thumb(bar, total, view);
  const double t_total = std::fmax(total, 0.5);
  const float d = std::fmax(g.track_right - g.track_left, 1.0f);
  const TimeView::Range r = view.time.visible_range(total);
  const bool primary_down = ctx.input().pointer.is_down(ui::PointerButton::primary);
  auto edge = [&](float x) {
    if (std::fabs(x - g.thumb.min.x) <= kEdgeZone) return 1;
    if (std::fabs(x - g.thumb.max.x) <= kEdgeZone) return 2;
    return 0;
  };
  // Positions outside the track are held to its ends, so the result stays between 0 and t_total.
  auto time_at = [&](float x) {
    return static_cast<double>(clamp_value((x - g.track_left) / d, 0.0f, 1.0f)) * t_total;
  };

  bool thumb_hot = false;
  if (const auto hp = hover_point(ctx, resp)) {
    if (edge(hp->x) != 0) {
      ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
      thumb_hot = true;
    } else if (g.thumb.contains(*hp) && g.zoomed) {
      ctx.set_cursor_icon(ui::CursorIcon::grab);
      thumb_hot = true;
    }
  }

  std::optional<HorizontalBarDrag> drag = ctx.memory().read<HorizontalBarDrag>(id);
  if (resp.clicked_primary && resp.double_clicked) {
    view.time.zoom = 1.0;
    view.time.start = 0.0;
  } else if (resp.drag_started && primary_down) {
    if (const auto p = press_point(ctx, resp)) {
      HorizontalBarDrag dr;
      dr.mode = edge(p->x);
      dr.press_x = p->x;
      // Stores the end that must stand still: the window's end when the left edge is dragged,
      // otherwise its start. For a plain move it is the start to shift from.
      dr.time = dr.mode == 1 ? r.start + r.window : r.start;
      ctx.memory().write(id, dr);
      drag = dr;
    }
  } else if (resp.dragged && primary_down && drag) {
    if (const auto p = pointer_point(resp)) {
      // The narrowest window is a 24th of the total, matching the zoom limit of 24, but at least
      // 0.25 and never more than the total: a total of 12 gives 0.5, a total of 3 gives 0.25.
      const double wmin = std::fmin(t_total, std::fmax(t_total / 24.0, 0.25));
      const double t = time_at(p->x);
      if (drag->mode == 1) {
        // The window's end stays put while its start follows the pointer. With total 12, a fixed
        // end of 9 and the pointer at 5, the window is 4 and the zoom 3.
        const double start = clamp_value(t, 0.0, std::fmax(drag->time - wmin, 0.0));
        const double window = drag->time - start;
        view.time.zoom = clamp_value(t_total / std::fmax(window, wmin), 1.0, 24.0);
        view.time.start = start;
        ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
      } else if (drag->mode == 2) {
        const double end = clamp_value(t, std::fmin(t_total, drag->time + wmin), t_total);
        const double window = end - drag->time;
        view.time.zoom = clamp_value(t_total / std::fmax(window, wmin), 1.0, 24.0);
        view.time.start = drag->time;
        ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
      } else {
        // Moves by the pointer's share of the track: 40 pixels on a track of 400 with total 10
        // shift the start by 1. The zoom is unchanged.
        const double s = drag->time + static_cast<double>(p->x - drag->press_x) / d * t_total;
        view.time.start = clamp_start(s, t_total, r.window);
        ctx.set_cursor_icon(ui::CursorIcon::grabbing);
      }
      if (!std::isfinite(view.time.start)) view.time.start = 0.0;
    }
  } else if (resp.drag_stopped_by(ui::PointerButton::primary)) {
    ctx.memory().remove<HorizontalBarDrag>(id);
    drag.reset();
  } else if (resp.clicked_primary && g.zoomed) {
    const auto p = pointer_point(resp);
    if (p && !g.thumb.contains(*p))
      view.time.start = clamp_start(time_at(p->x) - 0.5 * r.window, t_total, r.window);
  }

  // The geometry was taken before the input was handled, so a change made above shows in the thumb
  // on the next frame.
  const ui::Painter painter = ui.painter().with_clip_rect(bar.intersect(ui.clip_rect()));
  painter.rect_filled(bar, {}, track_colour(theme));
  painter.line_segment({bar.min.x, bar.min.y + 0.5f}, {bar.max.x, bar.min.y + 0.5f},
                       {1.0f, at_percent(theme.border, 65.0f)});
  painter.rect_filled({{g.track_left, bar.min.y + 3.0f}, {g.track_right, bar.max.y - 3.0f}},
                      ui::CornerRadius::same(3.0f), at_percent(theme.border, 28.0f));
  const bool hot = thumb_hot || drag.has_value();
  const ui::Color32 fill = hot        ? at_percent(theme.accent, theme.dark ? 76.0f : 66.0f)
                           : g.zoomed ? at_percent(theme.accent, theme.dark ? 48.0f : 42.0f)
                                      : at_percent(theme.text_muted, 36.0f);
  painter.rect(g.thumb, ui::CornerRadius::same(4.0f), fill, {1.0f, at_percent(theme.border, 70.0f)},
               ui::StrokeKind::inside);
  if (g.thumb.width() >= 28.0f) {
    const ui::Stroke grip{1.1f, at_percent(theme.text, g.zoomed ? 60.0f : 28.0f)};
    for (float x : {g.thumb.min.x + 4.0f, g.thumb.max.x - 4.0f})
      painter.line_segment({x, bar.min.y + 4.0f}, {x, bar.max.y - 4.0f}, grip);
  }
}

}  // namespace ostrel::pitch

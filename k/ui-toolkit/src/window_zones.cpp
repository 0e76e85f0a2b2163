/*
 * Sorts a point into resize border, drag area or neither, with the resize border winning where it
 * overlaps a drag area.
 */
#include "ui/window_zones.h"

#include <algorithm>

namespace ui {

// Corners go first because they cover the ends of the edge strips. In an 800 x 600 window with
// corner 12 and edge 4, (10, 5) is north_west, (3, 300) is west and (10, 300) is nothing.
std::optional<ResizeEdge> resize_edge_at(Rect w, Vec2 p, float corner, float edge) {
  const bool left = p.x <= w.min.x + corner, right = p.x >= w.max.x - corner;
  const bool top = p.y <= w.min.y + corner, bottom = p.y >= w.max.y - corner;
  if (left && top) return ResizeEdge::north_west;
  if (left && bottom) return ResizeEdge::south_west;
  if (right && top) return ResizeEdge::north_east;
  if (right && bottom) return ResizeEdge::south_east;
  if (p.x <= w.min.x + edge) return ResizeEdge::west;
  if (p.x >= w.max.x - edge) return ResizeEdge::east;
  if (p.y <= w.min.y + edge) return ResizeEdge::north;
  if (p.y >= w.max.y - edge) return ResizeEdge::south;
  return std::nullopt;
}

WindowHitAnswer window_hit(const WindowZones& zones, Vec2 p, Vec2 size) {
  const Rect window{{0.0f, 0.0f}, size};
  // The kept-out rectangle includes its borders and suppresses resizing only; a drag area beneath
  // it still answers.
  const bool kept_out = zones.keep_out && p.x >= zones.keep_out->min.x &&
                        p.x <= zones.keep_out->max.x && p.y >= zones.keep_out->min.y &&
                        p.y <= zones.keep_out->max.y;
  if (zones.resize_edges && !kept_out)
    if (const auto e = resize_edge_at(window, p, zones.corner, zones.edge))
      return {WindowHit::resize, *e};
  if (std::ranges::any_of(zones.drag, [&](const Rect& r) { return r.contains(p); }))
    return {WindowHit::drag, ResizeEdge::north};
  return {};
}

}  // namespace ui

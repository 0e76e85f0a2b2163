#pragma once
// The frame of a window without system decoration: where a press moves the window
// (a title row's free room) and whether a press near its edges resizes it. A frame
// records its zones in the platform output; the window layer answers the system's
// hit test from the last frame's zones, so the system's own move and size loops run.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/geometry.h"

namespace ui {

// In this order, values 0 to 7.
enum class ResizeEdge : std::uint8_t {
  north,
  south,
  east,
  west,
  north_east,
  south_east,
  north_west,
  south_west
};

struct WindowZones {
  std::vector<Rect> drag;  // points; a press here moves the window
  bool resize_edges = false;
  float corner = 12.0f;  // square of a corner zone, points
  float edge = 7.0f;     // width of an edge strip, points
  // No resize zone here, edges included (the window buttons).
  std::optional<Rect> keep_out;
  friend bool operator==(const WindowZones&, const WindowZones&) = default;
};

// The edge zone under `p` in `window`: corners first (north-west, south-west,
// north-east, south-east), then the edges west, east, north, south.
std::optional<ResizeEdge> resize_edge_at(Rect window, Vec2 p, float corner, float edge);

enum class WindowHit : std::uint8_t { normal, drag, resize };
struct WindowHitAnswer {
  WindowHit hit = WindowHit::normal;
  ResizeEdge edge = ResizeEdge::north;  // when hit is resize
  friend bool operator==(const WindowHitAnswer&, const WindowHitAnswer&) = default;
};

// What a press at `p` (points, window coordinates) does in a window of `size`:
// resize edges win over drag areas, everything else reaches the widgets.
WindowHitAnswer window_hit(const WindowZones& zones, Vec2 p, Vec2 size);

}  // namespace ui

#pragma once
// The painter's shapes, in points. Colours are premultiplied.

#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "ui/frame_output.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text.h"

namespace ui {

// Where a stroke lies relative to the outline it follows.
enum class StrokeKind : std::uint8_t { inside, middle, outside };

struct RectShape {
  Rect rect;
  CornerRadius corner_radius;
  Color32 fill;
  Stroke stroke;
  StrokeKind stroke_kind = StrokeKind::inside;
};

struct CircleShape {
  Vec2 center;
  float radius = 0.0f;
  Color32 fill;
  Stroke stroke;
};

// How an open stroke ends: cut square at the end point, or a half disc around it (the
// stroke then reaches half its width past the end).
enum class LineCap : std::uint8_t { butt, round };
// How a polyline's stroke turns at its inner points: the outline's edges extended to
// meet (limited for sharp turns), or an arc around the point.
enum class LineJoin : std::uint8_t { miter, round };

struct LineSegmentShape {
  Vec2 a;
  Vec2 b;
  Stroke stroke;
  LineCap cap = LineCap::butt;
};

// A polyline; closed paths may be filled, convex or concave (self-intersecting
// outlines are filled as well as ear clipping manages and are not guaranteed).
struct PathShape {
  std::vector<Vec2> points;
  bool closed = false;
  Color32 fill;
  Stroke stroke;
  // One stroke colour per point, interpolated along the segments; used instead of the
  // stroke's colour when it holds exactly one entry per point.
  std::vector<Color32> colors{};
  LineCap cap = LineCap::butt;  // open paths
  LineJoin join = LineJoin::miter;
};

struct MeshShape {
  std::shared_ptr<const Mesh> mesh;  // positions in points
  // Non-zero only for a retained painting's tessellation (Painter::retained): the mesh is
  // taken as already culled (its vertices are not checked for finiteness; triangles
  // naming missing vertices are still left out), and the same number always comes with
  // the same mesh, so a renderer may recognise it without comparing vertices.
  std::uint64_t revision = 0;
};

struct TextShape {
  Vec2 pos;  // top-left corner of the galley
  GalleyPtr galley;
  // Replaces every glyph's colour when not transparent.
  Color32 override_color;
};

struct ShadowShape {
  Rect rect;  // the box casting the shadow
  CornerRadius corner_radius;
  Shadow shadow;
};

struct CallbackShape {
  PaintCallback callback;
};

using Shape = std::variant<RectShape, CircleShape, LineSegmentShape, PathShape, MeshShape,
                           TextShape, ShadowShape, CallbackShape>;

// The dashes of the open polyline through `points`: `dash` points of line, then `gap`
// points of nothing, measured along the line; `phase` points of the pattern are passed
// over before the first point (a negative phase starts that far before it). Each dash is
// an open PathShape (turning with the line) with the stroke and cap. A dash or gap of 0 or
// less gives the whole line solid; a dash, gap or phase that is not finite (like any
// non-finite geometry) gives nothing.
std::vector<Shape> dashed_line(std::span<const Vec2> points, Stroke stroke, float dash, float gap,
                               float phase = 0.0f, LineCap cap = LineCap::butt);

// A shape as the painter recorded it.
struct ClippedShape {
  Rect clip_rect;
  Shape shape;
  float opacity = 1.0f;
};

}  // namespace ui

#pragma once
// The painter's shapes, in points. Colours are premultiplied.

#include <memory>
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

struct LineSegmentShape {
  Vec2 a;
  Vec2 b;
  Stroke stroke;
};

// A polyline; closed paths may be filled, convex or concave (self-intersecting
// outlines are filled as well as ear clipping manages and are not guaranteed).
struct PathShape {
  std::vector<Vec2> points;
  bool closed = false;
  Color32 fill;
  Stroke stroke;
};

struct MeshShape {
  std::shared_ptr<const Mesh> mesh;  // positions in points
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

// A shape as the painter recorded it.
struct ClippedShape {
  Rect clip_rect;
  Shape shape;
  float opacity = 1.0f;
};

}  // namespace ui

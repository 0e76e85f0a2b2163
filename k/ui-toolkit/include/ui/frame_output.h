#pragma once
// The tessellated picture of one frame, as a renderer consumes it: a list of clipped
// primitives drawn in order (back to front). Standard library only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "ui/geometry.h"
#include "ui/texture.h"

namespace ui {

// pos in logical points, uv normalised (0..1 across the texture), colour premultiplied.
struct Vertex {
  Vec2 pos;
  Vec2 uv;
  Color32 color;
};
static_assert(sizeof(Vertex) == 20);

// Triangles (three indices each, every index below vertices.size()) drawn with one
// texture; the triangles' winding is unspecified.
struct Mesh {
  std::vector<std::uint32_t> indices;
  std::vector<Vertex> vertices;
  TextureId texture_id = kDefaultTexture;

  bool is_empty() const { return indices.empty() || vertices.empty(); }
};

// What a paint callback is told when the renderer reaches it.
struct PaintCallbackInfo {
  Rect viewport;   // the callback's rectangle, points
  Rect clip_rect;  // points
  float pixels_per_point = 1.0f;
  Vec2 screen_size_px;
};

// Custom drawing inserted between meshes; renderers that cannot run it skip it.
struct PaintCallback {
  Rect rect;
  std::function<void(const PaintCallbackInfo&)> callback;
};

struct ClippedPrimitive {
  Rect clip_rect;  // points; nothing outside it may be drawn
  std::variant<Mesh, PaintCallback> primitive;
  // Non-zero when the mesh begins with one retained tessellation, its first
  // `retained_vertices` vertices and `retained_indices` indices: every primitive with this
  // number, in any frame of any context, begins with the same ones (what follows them and
  // the clip rectangle may differ). 0 promises nothing.
  std::uint64_t revision = 0;
  std::size_t retained_vertices = 0;
  std::size_t retained_indices = 0;
};

}  // namespace ui

#include "raster/prepared_mesh.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "raster/pixel.h"

namespace raster {

MeshBounds empty_bounds() {
  constexpr float big = std::numeric_limits<float>::max();
  return {{big, big}, {-big, -big}};
}

namespace {

inline void widen(MeshBounds& bounds, float x, float y) {
  // Written as comparisons so that a NaN coordinate leaves the bound unchanged.
  if (x < bounds.min.x) bounds.min.x = x;
  if (y < bounds.min.y) bounds.min.y = y;
  if (x > bounds.max.x) bounds.max.x = x;
  if (y > bounds.max.y) bounds.max.y = y;
}

inline PreparedVertex prepared_vertex(const ui::Vertex& v, float pixels_per_point, bool bgra) {
  return {v.pos.x * pixels_per_point, v.pos.y * pixels_per_point, v.uv.x, v.uv.y,
          surface_color(v.color, bgra)};
}

// The triangle at k as prepared: false when it is incomplete or names a vertex beyond
// the list (it is left out), otherwise its indices turned clockwise.
inline bool prepared_triangle(const ui::Mesh& mesh, std::size_t k, const PreparedVertex* vertices,
                       std::size_t vertex_count, std::uint32_t (&out)[3]) {
  std::uint32_t i0 = mesh.indices[k], i1 = mesh.indices[k + 1], i2 = mesh.indices[k + 2];
  if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) return false;
  const PreparedVertex& p0 = vertices[i0];
  const PreparedVertex& p1 = vertices[i1];
  const PreparedVertex& p2 = vertices[i2];
  const float d1x = p1.x - p0.x, d1y = p1.y - p0.y;
  const float d2x = p2.x - p0.x, d2y = p2.y - p0.y;
  if (d2x * d1y > d2y * d1x) std::swap(i1, i2);  // NaN compares false: kept as is
  out[0] = i0;
  out[1] = i1;
  out[2] = i2;
  return true;
}

}  // namespace

PreparedMesh prepare_mesh(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                          MeshBounds& bounds) {
  PreparedMesh out;
  out.texture = mesh.texture_id;
  // Sized once and written in place: these lists reach millions of entries.
  out.vertices.resize(mesh.vertices.size());
  PreparedVertex* vertices = out.vertices.data();
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    vertices[i] = prepared_vertex(mesh.vertices[i], pixels_per_point, bgra);
    widen(bounds, vertices[i].x, vertices[i].y);
  }

  // Only whole triangles naming existing vertices are kept: everything downstream indexes
  // the vertex list without checking again.
  const std::size_t vertex_count = out.vertices.size();
  out.indices.resize(mesh.indices.size() - mesh.indices.size() % 3);
  std::uint32_t* indices = out.indices.data();
  std::size_t kept = 0;
  for (std::size_t k = 0; k + 3 <= mesh.indices.size(); k += 3) {
    std::uint32_t t[3];
    if (!prepared_triangle(mesh, k, vertices, vertex_count, t)) continue;
    indices[kept] = t[0];
    indices[kept + 1] = t[1];
    indices[kept + 2] = t[2];
    kept += 3;
  }
  out.indices.resize(kept);
  return out;
}

MeshBounds prefix_bounds(const PreparedMesh& prepared, std::size_t count) {
  MeshBounds bounds = empty_bounds();
  count = std::min(count, prepared.vertices.size());
  for (std::size_t i = 0; i < count; ++i) widen(bounds, prepared.vertices[i].x, prepared.vertices[i].y);
  return bounds;
}

bool prepares_to(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                 const PreparedMesh& prepared, MeshBounds& bounds) {
  return prepares_to_after(mesh, pixels_per_point, bgra, prepared, MeshPrefix{0, 0, bounds},
                           bounds);
}

bool prepares_to_after(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                       const PreparedMesh& prepared, const MeshPrefix& known, MeshBounds& bounds) {
  if (!(prepared.texture == mesh.texture_id)) return false;
  if (prepared.vertices.size() != mesh.vertices.size()) return false;
  if (known.vertices > mesh.vertices.size() || known.indices > mesh.indices.size() ||
      known.indices > prepared.indices.size() || known.indices % 3 != 0)
    return false;
  bounds = known.bounds;
  const PreparedVertex* vertices = prepared.vertices.data();
  const ui::Vertex* source = mesh.vertices.data();
  const std::size_t count = mesh.vertices.size();
  // Differences are gathered without branching over blocks of vertices, so that the
  // comparison and the bounds run as straight-line code.
  constexpr std::size_t kBlock = 256;
  for (std::size_t from = known.vertices; from < count; from += kBlock) {
    const std::size_t to = std::min(count, from + kBlock);
    std::uint32_t differ = 0;
    for (std::size_t i = from; i < to; ++i) {
      const PreparedVertex v = prepared_vertex(source[i], pixels_per_point, bgra);
      differ |= (std::bit_cast<std::uint32_t>(v.x) ^ std::bit_cast<std::uint32_t>(vertices[i].x)) |
                (std::bit_cast<std::uint32_t>(v.y) ^ std::bit_cast<std::uint32_t>(vertices[i].y)) |
                (std::bit_cast<std::uint32_t>(v.u) ^ std::bit_cast<std::uint32_t>(vertices[i].u)) |
                (std::bit_cast<std::uint32_t>(v.v) ^ std::bit_cast<std::uint32_t>(vertices[i].v)) |
                (v.color ^ vertices[i].color);
      widen(bounds, v.x, v.y);
    }
    if (differ != 0) return false;
  }
  // The stored vertices equal the new ones, so the triangles are turned alike.
  const std::size_t vertex_count = prepared.vertices.size();
  const std::uint32_t* indices = prepared.indices.data();
  const std::size_t stored = prepared.indices.size();
  // The known triangles are all kept, so they fill the same leading places.
  std::size_t kept = known.indices;
  const std::uint32_t* raw = mesh.indices.data();
  for (std::size_t k = known.indices; k + 3 <= mesh.indices.size(); k += 3) {
    // A stored triangle already runs clockwise, so the same three indices in the same
    // order are prepared unchanged: only a triangle that differs needs turning first.
    if (kept + 3 <= stored && raw[k] == indices[kept] && raw[k + 1] == indices[kept + 1] &&
        raw[k + 2] == indices[kept + 2]) {
      kept += 3;
      continue;
    }
    std::uint32_t t[3];
    if (!prepared_triangle(mesh, k, vertices, vertex_count, t)) continue;
    if (kept + 3 > stored || indices[kept] != t[0] || indices[kept + 1] != t[1] ||
        indices[kept + 2] != t[2]) {
      return false;
    }
    kept += 3;
  }
  return kept == stored;
}

}  // namespace raster

#include "raster/prepared_mesh.h"

#include <limits>

#include "raster/pixel.h"

namespace raster {

MeshBounds empty_bounds() {
  constexpr float big = std::numeric_limits<float>::max();
  return {{big, big}, {-big, -big}};
}

PreparedMesh prepare_mesh(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                          MeshBounds& bounds) {
  PreparedMesh out;
  out.texture = mesh.texture_id;
  out.vertices.reserve(mesh.vertices.size());
  for (const ui::Vertex& v : mesh.vertices) {
    const float x = v.pos.x * pixels_per_point;
    const float y = v.pos.y * pixels_per_point;
    // Written as comparisons so that a NaN coordinate leaves the bound unchanged.
    if (x < bounds.min.x) bounds.min.x = x;
    if (y < bounds.min.y) bounds.min.y = y;
    if (x > bounds.max.x) bounds.max.x = x;
    if (y > bounds.max.y) bounds.max.y = y;
    out.vertices.push_back({x, y, v.uv.x, v.uv.y, surface_color(v.color, bgra)});
  }

  // Only whole triangles naming existing vertices are kept: everything downstream indexes
  // the vertex list without checking again.
  const std::size_t vertex_count = out.vertices.size();
  out.indices.reserve(mesh.indices.size() - mesh.indices.size() % 3);
  for (std::size_t k = 0; k + 3 <= mesh.indices.size(); k += 3) {
    std::uint32_t i0 = mesh.indices[k], i1 = mesh.indices[k + 1], i2 = mesh.indices[k + 2];
    if (i0 >= vertex_count || i1 >= vertex_count || i2 >= vertex_count) continue;
    const PreparedVertex& p0 = out.vertices[i0];
    const PreparedVertex& p1 = out.vertices[i1];
    const PreparedVertex& p2 = out.vertices[i2];
    const float d1x = p1.x - p0.x, d1y = p1.y - p0.y;
    const float d2x = p2.x - p0.x, d2y = p2.y - p0.y;
    if (d2x * d1y > d2y * d1x) std::swap(i1, i2);  // NaN compares false: kept as is
    out.indices.insert(out.indices.end(), {i0, i1, i2});
  }
  return out;
}

}  // namespace raster

#pragma once
// One axis-aligned rectangle appended to a mesh as four vertices and the triangles
// (0, 1, 2) and (2, 1, 3), untextured (uv 0, 0: the white texel).
//
// [ui thread]

#include <cstdint>

#include "ui/frame_output.h"

namespace ostrel::studio {

inline void add_quad(ui::Mesh& mesh, ui::Rect r, ui::Color32 colour) {
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({{r.min.x, r.min.y}, {0.0f, 0.0f}, colour});
  mesh.vertices.push_back({{r.max.x, r.min.y}, {0.0f, 0.0f}, colour});
  mesh.vertices.push_back({{r.min.x, r.max.y}, {0.0f, 0.0f}, colour});
  mesh.vertices.push_back({{r.max.x, r.max.y}, {0.0f, 0.0f}, colour});
  for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
}

}  // namespace ostrel::studio

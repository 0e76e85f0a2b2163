/*
 * Builds one four-vertex mesh per call, pairing each given corner with the same-numbered corner of
 * the uv rectangle.
 */
#include "texture_quad.h"

#include <memory>

#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ostrel::studio {

void paint_texture_quad(const ui::Painter& painter, ui::TextureId texture,
                        const std::array<ui::Vec2, 4>& corners, ui::Rect uv, ui::Color32 tint) {
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->texture_id = texture;
  const std::array<ui::Vec2, 4> uvs = rect_corners(uv);
  for (std::size_t i = 0; i < 4; ++i)
    mesh->vertices.push_back({corners[i], uvs[i], tint});
  // Both triangles share the diagonal from corner 0 to corner 2.
  mesh->indices = {0, 1, 2, 0, 2, 3};
  painter.add(ui::MeshShape{std::move(mesh)});
}

}  // namespace ostrel::studio

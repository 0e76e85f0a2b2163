#pragma once
// A texture on a quadrilateral (corners top-left, top-right, bottom-right, bottom-left)
// in a tint (white: as stored), as one mesh: rotated reel faces, channel prints, tiled
// grain and card pictures.

#include <array>

#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/texture.h"

namespace ostrel::studio {

void paint_texture_quad(const ui::Painter& painter, ui::TextureId texture,
                        const std::array<ui::Vec2, 4>& corners, ui::Rect uv,
                        ui::Color32 tint = ui::Color32::white());

inline std::array<ui::Vec2, 4> rect_corners(ui::Rect r) {
  return {r.min, ui::Vec2{r.max.x, r.min.y}, r.max, ui::Vec2{r.min.x, r.max.y}};
}

}  // namespace ostrel::studio

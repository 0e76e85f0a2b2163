#pragma once
// Meshes made of rows of vertices (bevels, gloss caps, gradients): every row holds the
// same number of vertices, left to right, and each row is joined to the one above it by
// two triangles per gap between neighbouring vertices.

#include <cstdint>
#include <memory>
#include <utility>

#include "ui/frame_output.h"
#include "ui/painter.h"
#include "ui/shapes.h"

namespace ostrel::detail {

class RowMesh {
 public:
  RowMesh(std::uint32_t columns, std::uint32_t rows_hint) : columns_(columns) {
    mesh_.vertices.reserve(static_cast<std::size_t>(columns) * rows_hint);
    mesh_.indices.reserve(static_cast<std::size_t>(columns - 1) * 6 * rows_hint);
  }

  // Adds the next vertex of the current row (uv 0 samples the white texel).
  void vertex(ui::Vec2 pos, ui::Color32 colour) { mesh_.vertices.push_back({pos, {}, colour}); }

  // Ends the current row and joins it to the row before.
  void end_row() {
    const auto row = static_cast<std::uint32_t>(mesh_.vertices.size() / columns_) - 1;
    if (row == 0) return;
    const std::uint32_t above = (row - 1) * columns_;
    const std::uint32_t here = row * columns_;
    for (std::uint32_t c = 0; c + 1 < columns_; ++c) {
      mesh_.indices.insert(mesh_.indices.end(), {above + c, above + c + 1, here + c});
      mesh_.indices.insert(mesh_.indices.end(), {above + c + 1, here + c + 1, here + c});
    }
  }

  void paint(const ui::Painter& painter) {
    painter.add(ui::MeshShape{std::make_shared<const ui::Mesh>(std::move(mesh_))});
  }

 private:
  std::uint32_t columns_;
  ui::Mesh mesh_;
};

}  // namespace ostrel::detail

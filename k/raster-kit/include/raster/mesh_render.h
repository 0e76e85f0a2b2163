#pragma once
// Drawing one prepared mesh into a target surface: each triangle goes to the cheapest
// fill kernel whose precondition holds, and two consecutive triangles forming one
// axis-aligned rectangle go to a single rectangle fill.

#include <array>
#include <cstdint>

#include "raster/fill_kernels.h"
#include "raster/prepared_mesh.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/texture_store.h"
#include "raster/triangle_setup.h"
#include "ui/geometry.h"

namespace raster {

// Which kernels one call used (for tests and diagnostics; drawing never depends on it).
struct MeshRenderTrace {
  std::array<std::uint64_t, 6> triangles{};  // by TriangleKind
  std::array<std::uint64_t, 3> rects{};      // by RectKind
  std::uint64_t blits = 0;                   // textured rectangles copied without sampling
};

// Draws `mesh` into `target`, positions offset by (translate_x, translate_y), nothing
// outside `clip` (target pixels). Silently draws nothing for an empty mesh, a texture key
// not in `textures`, an empty clip; skips triangles with a non-finite vertex, on one
// horizontal or vertical line, or naming a vertex beyond the list (a trailing partial
// triangle included). With `specialise` off every triangle takes the general textured
// gradient kernel; with `pair_rects` off no rectangle is recognised.
// [worker: concurrent calls each write their own target; textures are only read]
void render_mesh(SubpixelPrecision precision, SimdLevel level, const TextureTable& textures,
                 const SurfaceBuffer& target, const ui::Rect& clip, const PreparedMesh& mesh,
                 float translate_x, float translate_y, bool specialise, bool pair_rects,
                 MeshRenderTrace* trace = nullptr);

// True when the two triangles (translated vertices) cover one axis-aligned rectangle with
// bounds bmin..bmax of the first, with one colour and the texture mapped without mirroring
// or rotation, sharing a diagonal. [any thread]
bool is_rect_pair(ui::Vec2 bmin, ui::Vec2 bmax, const std::array<PreparedVertex, 3>& first,
                  const std::array<PreparedVertex, 3>& second);

}  // namespace raster

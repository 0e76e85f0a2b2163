#pragma once
// A toolkit mesh made ready for rasterization: positions in physical pixels, colours in the
// surface's channel order and every triangle turned clockwise on the y-down surface (the
// orientation the triangle setup draws).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/texture_key.h"
#include "ui/frame_output.h"
#include "ui/geometry.h"

namespace raster {

struct PreparedVertex {
  float x = 0.0f;  // physical pixels
  float y = 0.0f;
  float u = 0.0f;  // normalised texture coordinate, unchanged
  float v = 0.0f;
  std::uint32_t color = 0;  // packed, surface channel order, premultiplied
};

struct PreparedMesh {
  TextureKey texture;
  std::vector<std::uint32_t> indices;  // whole triangles, every index below the vertex count
  std::vector<PreparedVertex> vertices;
};

// Running bounds of scaled vertex positions; start them with `empty_bounds()`.
struct MeshBounds {
  ui::Vec2 min;
  ui::Vec2 max;
};

// (largest finite float, largest finite float) and its negative: widened by any vertex.
MeshBounds empty_bounds();

// Copies the mesh, scaling positions by pixels_per_point, exchanging the red and blue bytes
// of colours when `bgra` is set, widening `bounds` by every scaled position (a NaN
// coordinate leaves that bound as it was) and exchanging the second and third index of
// every triangle whose cross product is negative. Triangles that are incomplete or name a
// vertex beyond the list are left out. [worker: many meshes at once, each its own]
PreparedMesh prepare_mesh(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                          MeshBounds& bounds);

// True when prepare_mesh(mesh, pixels_per_point, bgra) would give a mesh equal to
// `prepared` in every index and every vertex word (bit patterns) and the same texture; it
// widens `bounds` as prepare_mesh would, without building the copy. On false, `bounds`
// is unspecified. It lets an unchanged mesh of the previous frame be recognised without
// allocating or digesting a new one. [worker: reads only]
bool prepares_to(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                 const PreparedMesh& prepared, MeshBounds& bounds);

// A leading part of a mesh: its first `vertices` vertices and `indices` indices (whole
// triangles, every one naming a vertex of the part), and the bounds of those vertices
// as prepared.
struct MeshPrefix {
  std::size_t vertices = 0;
  std::size_t indices = 0;
  MeshBounds bounds = empty_bounds();
};

// prepares_to for a mesh whose prefix is known to prepare to the prefix of `prepared`
// (it is the same retained tessellation at the same scale): only what follows it is
// compared, and `bounds` starts from the prefix's. [worker: reads only]
bool prepares_to_after(const ui::Mesh& mesh, float pixels_per_point, bool bgra,
                       const PreparedMesh& prepared, const MeshPrefix& known, MeshBounds& bounds);

// The bounds of the first `count` vertices of a prepared mesh, widened as prepare_mesh
// widens them. [any thread]
MeshBounds prefix_bounds(const PreparedMesh& prepared, std::size_t count);

}  // namespace raster

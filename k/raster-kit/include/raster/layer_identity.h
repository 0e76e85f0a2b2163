#pragma once
// What makes two primitives of different frames the same cached layer: the prepared mesh,
// the layer rectangle, the primitive's place in the frame and its texture's generation,
// with a 32-bit digest for the table and an exact bitwise comparison that decides.

#include <cstdint>

#include "raster/prepared_mesh.h"
#include "raster/texture_store.h"
#include "ui/geometry.h"

namespace raster {

struct LayerIdentity {
  PreparedMesh mesh;             // owned
  ui::Rect rect;                 // layer rectangle in surface pixels
  std::uint64_t order = 0;       // index in the frame's list of clipped primitives
  std::uint64_t generation = 0;  // of the mesh's texture when built; 0 when it has none
  std::uint32_t digest = 0;
};

// Builds the identity, digest included: FNV-1a (32-bit) over lowbias32-mixed words of the
// rectangle, order, texture key, generation, the five words of every vertex named by
// each index in turn, and the index count. [worker: the generation table is only read]
LayerIdentity layer_digest(PreparedMesh mesh, const ui::Rect& rect, std::uint64_t order,
                           const GenerationTable& generations);

// True when every field but the digest is equal, floats compared as bit patterns (0.0 and
// -0.0 differ; a NaN equals an identical NaN). [any thread]
bool identities_equal(const LayerIdentity& a, const LayerIdentity& b);

}  // namespace raster

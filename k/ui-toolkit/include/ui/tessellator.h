#pragma once
// Turns shapes into anti-aliased triangle meshes (u32 indices, premultiplied colours):
// every edge gets a feathered band about one physical pixel wide whose outer vertices
// are fully transparent.

#include <span>
#include <vector>

#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ui {

struct TessellationOptions {
  bool feathering = true;
  float feathering_px = 1.0f;  // physical pixels
  // Maximum distance of an arc's chords from the true arc, physical pixels.
  float arc_tolerance_px = 0.1f;
};

// Shapes in, clipped primitives out, in the same order. Consecutive shapes with the
// same clip rectangle and texture share a mesh. Shapes with non-finite coordinates or
// sizes, and shapes wholly outside their clip rectangle, produce nothing.
// [ui thread] (or any thread; it touches no shared state)
std::vector<ClippedPrimitive> tessellate_shapes(std::span<const ClippedShape> shapes,
                                                float pixels_per_point,
                                                const TessellationOptions& options = {});

// One shape appended to a mesh (the mesh's texture must match the shape's; callbacks
// are ignored). For tests and custom painting.
void tessellate_shape(const Shape& shape, float pixels_per_point,
                      const TessellationOptions& options, Mesh& out);

}  // namespace ui

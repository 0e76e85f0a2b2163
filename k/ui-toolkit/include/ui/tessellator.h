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

// The meshes of the last frame's long runs of shapes (those sharing a clip rectangle and
// texture), with the shapes they were made from. A run that comes again with the same
// shapes, field for field and float for float bit for bit, at the same scale and options,
// gets a copy of the stored mesh instead of being tessellated again: an editor's
// thousands of unchanged shapes cost a comparison per frame rather than a tessellation.
// Galleys and meshes of shapes are compared by pointer; the store holds them, so they
// cannot be freed and replaced at the same address.
class TessellationCache {
 public:
  struct Run {
    Rect clip;
    TextureId texture;
    std::vector<ClippedShape> shapes;
    Mesh mesh;
  };
  // Runs shorter than this are tessellated every frame without being stored.
  static constexpr std::size_t kMinShapes = 64;

  // Runs stored, and how many of them the last call took from the store.
  std::size_t size() const { return runs_.size(); }
  std::size_t reused() const { return reused_; }
  void clear() { runs_.clear(); }

 private:
  friend struct TessellationCacheAccess;
  float pixels_per_point_ = 0.0f;
  TessellationOptions options_;
  std::vector<Run> runs_;
  std::size_t reused_ = 0;
};

// tessellate_shapes, with the same result, reusing and refreshing `cache` for runs of at
// least TessellationCache::kMinShapes shapes.
std::vector<ClippedPrimitive> tessellate_shapes(std::span<const ClippedShape> shapes,
                                                float pixels_per_point,
                                                const TessellationOptions& options,
                                                TessellationCache& cache);

// One shape appended to a mesh (the mesh's texture must match the shape's; callbacks
// are ignored). For tests and custom painting.
void tessellate_shape(const Shape& shape, float pixels_per_point,
                      const TessellationOptions& options, Mesh& out);

}  // namespace ui

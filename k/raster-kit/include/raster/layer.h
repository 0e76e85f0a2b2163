#pragma once
// Layers: each clipped primitive of a frame drawn once into a pixel block of its own,
// kept across frames while the primitive is unchanged, with the list of 64 x 64 tiles in
// which it has visible pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "raster/layer_cache.h"
#include "raster/layer_identity.h"
#include "raster/pixel.h"
#include "raster/prepared_mesh.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/texture_store.h"
#include "ui/frame_output.h"

namespace raster {

inline constexpr std::uint64_t kMaxLayerSide = 8192;
// Above this many pixels on either side (of the layer or of the unclipped mesh) the coarse
// subpixel precision is used.
inline constexpr std::uint64_t kFinePrecisionLimit = 4096;

struct Layer {
  std::vector<Pixel> pixels;         // width x height, stride width; written once, at creation
  std::vector<std::uint32_t> tiles;  // tile column | tile row << 16, where a pixel is non-zero
  std::uint64_t x0 = 0;              // image column and row of the first pixel
  std::uint64_t y0 = 0;
  std::uint64_t width = 0;  // 1 to 8192
  std::uint64_t height = 0;
  std::uint64_t order = 0;  // index of the primitive in the frame
  bool seen = true;         // managed by the frame
  bool changed = true;      // cleared when a later frame reuses the layer
  // The retained revision of the primitive last drawn with this layer (0: none), the
  // clip rectangle and scale it came with and its retained prefix: a primitive of the same
  // revision, clip and scale begins with that prefix as prepared.
  std::uint64_t revision = 0;
  ui::Rect revision_clip;
  float revision_pixels_per_point = 0.0f;
  MeshPrefix retained;

  // Zeroed pixels, an empty tile list with room for 64. [worker]
  static Layer make(std::uint64_t x0, std::uint64_t y0, std::uint64_t width, std::uint64_t height,
                    std::uint64_t order);
};

using RasterLayerCache = LayerCache<Layer>;

// What every preparation of one frame reads; nothing in it changes while they run.
struct FrameContext {
  std::uint64_t tiles_x = 0;
  std::uint64_t tiles_y = 0;
  ui::Vec2 surface_size;  // pixels
  const TextureStore* textures = nullptr;
  const RasterLayerCache* cache = nullptr;
  SimdLevel simd_level = SimdLevel::baseline;
  bool bgra = false;
  bool pair_rects = true;
  bool specialise = true;
  float pixels_per_point = 1.0f;
  // The previous frame's cached entries by order (null where none): a primitive that
  // prepares to the same identity as the entry of its order is reused without a new
  // mesh or digest. Null when there is no such table.
  const std::vector<const RasterLayerCache::Entry*>* previous = nullptr;
};

struct PrimitiveOutcome {
  enum class Kind : std::uint8_t { nothing, reuse, fresh };
  Kind kind = Kind::nothing;
  // The primitive's revision and retained prefix, kept with the layer it is drawn with.
  std::uint64_t revision = 0;
  MeshPrefix retained;
  std::optional<LayerIdentity> identity;  // reuse: finds the cached entry; fresh: its key
  // reuse of the previous frame's entry of the same order, recognised without building
  // an identity (then `identity` is empty)
  const RasterLayerCache::Entry* previous = nullptr;
  std::optional<Layer> layer;             // fresh only
  std::uint64_t order = 0;
  std::uint64_t x0 = 0;
  std::uint64_t y0 = 0;
};

// Decides whether the primitive is drawn, reuses an equal cached layer or draws a new one.
// A primitive whose retained revision, clip rectangle and scale are those the previous
// frame's layer of its order was last drawn or reused with (and whose texture generation
// is the same) has only what follows its retained prefix compared: nothing, when the
// prefix is the whole mesh.
// Paint callbacks, empty meshes, empty or non-finite clips and layer rectangles, and
// layers over 8192 pixels on a side give nothing. [worker: many at once, reading `context`]
PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t order,
                                   const ui::ClippedPrimitive& primitive);

// render_mesh at coarse precision when `wide`, else fine. [worker]
void render_layer_mesh(bool wide, SimdLevel level, const TextureTable& textures,
                       const SurfaceBuffer& target, const ui::Rect& clip, const PreparedMesh& mesh,
                       float translate_x, float translate_y, bool specialise, bool pair_rects);

// Lists the tiles (of a tiles_x x tiles_y grid) in which the layer has a pixel that is not
// all zero, rows top to bottom, columns left to right. [worker]
void collect_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y);

}  // namespace raster

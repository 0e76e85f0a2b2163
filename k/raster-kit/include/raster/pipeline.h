#pragma once
// The software renderer of one editor window: render_frame draws one frame of the
// toolkit's clipped primitives into the caller's 32-bit pixel buffer, reusing the layers
// of unchanged primitives and compositing again only the tiles whose layers changed.
//
// The target is composited onto, never cleared: the caller must make the first primitive
// of every frame an opaque background over the whole surface (background_primitive), or
// translucent pixels brighten from frame to frame and closed popups leave ghosts.

#include <cstdint>
#include <span>
#include <vector>

#include "raster/layer.h"
#include "raster/pixel.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"
#include "raster/texture_store.h"
#include "ui/frame_output.h"
#include "ui/texture.h"

namespace raster {

inline constexpr std::uint8_t kTileDirty = 1;
inline constexpr std::uint8_t kTileCovered = 2;

struct Pipeline {
  std::vector<std::uint8_t> tile_flags;  // per tile: kTileDirty | kTileCovered
  std::vector<Pixel> image;              // the frame's picture, width x height
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t max_x = 0;
  std::uint64_t max_y = 0;
  TextureStore textures;
  RasterLayerCache layer_cache;
  // The cache entries by order while a frame prepares its primitives.
  std::vector<const RasterLayerCache::Entry*> previous;
  std::uint64_t tiles_x = 0;
  std::uint64_t tiles_y = 0;
  ui::Vec2 surface_size;
  std::uint64_t fresh_layers = 0;      // layers drawn in the current frame
  std::uint64_t composited_tiles = 0;  // image tiles composited again in the current frame
  bool bgra = false;
  bool resized = false;
  bool pair_rects = true;
  bool specialise = true;
  SimdLevel simd_level = SimdLevel::baseline;

  // Empty image and tables (each table with its own random seed), the processor's
  // SIMD level. [ui thread]
  explicit Pipeline(bool bgra);
};

// The frame up to the image: size, texture changes, layer preparation (in parallel), the
// cache update and the compositing of dirty tiles (in parallel per band), then the frees.
// Stops the program on width, height or pixels_per_point not above 0 (NaN included).
// [ui thread: the painting thread; the parallel steps finish before it returns]
void run_pipeline(Pipeline& pipeline, std::uint64_t width, std::uint64_t height,
                  std::span<const ui::ClippedPrimitive> primitives,
                  const ui::TexturesDelta& textures_delta, float pixels_per_point);

// run_pipeline at the target's size, then copy_out onto the target. [ui thread]
void render_frame(Pipeline& pipeline, const SurfaceBuffer& target,
                  std::span<const ui::ClippedPrimitive> primitives,
                  const ui::TexturesDelta& textures_delta, float pixels_per_point);

// An opaque rectangle over `screen` (points), in the default texture: the first primitive
// every frame needs. The colour's alpha is forced to 255. [any thread]
ui::ClippedPrimitive background_primitive(const ui::Rect& screen, ui::Color32 colour);

}  // namespace raster

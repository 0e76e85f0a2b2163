#include "raster/pipeline.h"

#include <algorithm>
#include <random>

#include "raster/canvas.h"
#include "raster/panic.h"
#include "raster/tile_grid.h"
#include "renderer/parallel.h"

namespace raster {
namespace {

std::uint64_t random_seed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The frame's size: a new size clears the picture and the layer cache. Every cached
// layer starts the frame unseen.
void begin_frame(Pipeline& p, std::uint64_t width, std::uint64_t height, const TileGrid& grid) {
  p.fresh_layers = 0;
  p.composited_tiles = 0;
  if (width == p.width && height == p.height) {
    p.resized = false;
  } else {
    p.image.assign(width * height, Pixel{0, 0, 0, 0});
    p.width = width;
    p.height = height;
    p.max_x = width - 1;
    p.max_y = height - 1;
    p.resized = true;
    p.layer_cache.clear();
  }
  for (auto& [digest, entry] : p.layer_cache) entry.layer.seen = false;
  p.surface_size = {static_cast<float>(width), static_cast<float>(height)};
  p.tiles_x = grid.tiles_x;
  p.tiles_y = grid.tiles_y;
}

// The prepared outcomes into the cache: reused layers are marked seen and unchanged, fresh
// ones inserted.
void keep_outcomes(Pipeline& p, std::vector<PrimitiveOutcome>& outcomes,
                   std::span<const ui::ClippedPrimitive> primitives, float pixels_per_point) {
  // Each layer remembers the revision, retained prefix, clip and scale it was last matched
  // with, so that the next frame compares no more of the same retained primitive than
  // what follows the prefix.
  const auto remember = [&](Layer& layer, const PrimitiveOutcome& outcome) {
    layer.revision = outcome.revision;
    layer.retained = outcome.retained;
    layer.revision_clip = primitives[outcome.order].clip_rect;
    layer.revision_pixels_per_point = pixels_per_point;
  };
  for (PrimitiveOutcome& outcome : outcomes) {
    if (outcome.kind == PrimitiveOutcome::Kind::reuse && outcome.previous != nullptr) {
      // The table is not modified while outcomes are prepared: the entry is still there.
      Layer& layer = const_cast<Layer&>(outcome.previous->layer);
      layer.seen = true;
      layer.changed = false;
      remember(layer, outcome);
    } else if (outcome.kind == PrimitiveOutcome::Kind::reuse) {
      auto it = p.layer_cache.find(*outcome.identity);
      if (it != p.layer_cache.end()) {
        it->second.layer.seen = true;
        it->second.layer.changed = false;
        remember(it->second.layer, outcome);
      }
    } else if (outcome.kind == PrimitiveOutcome::Kind::fresh) {
      p.fresh_layers += 1;
      remember(*outcome.layer, outcome);
      p.layer_cache.insert(std::move(*outcome.identity), std::move(*outcome.layer));
    }
  }
}

// Flags every tile a layer covers, and dirty where the layer is new, changed or gone; the
// layers not seen this frame leave the cache. True when any tile is dirty.
bool flag_tiles(Pipeline& p) {
  p.tile_flags.assign(p.tiles_x * p.tiles_y, 0);
  bool any_dirty = false;
  for (const auto& [digest, entry] : p.layer_cache) {
    const Layer& layer = entry.layer;
    const bool dirty = !layer.seen || layer.changed;
    for (std::uint32_t word : layer.tiles) {
      std::uint8_t& flags = p.tile_flags[(word >> 16) * p.tiles_x + (word & 0xFFFFu)];
      flags |= kTileCovered;
      if (dirty) {
        flags |= kTileDirty;
        any_dirty = true;
      }
    }
  }
  for (auto it = p.layer_cache.begin(); it != p.layer_cache.end();) {
    it = it->second.layer.seen ? std::next(it) : p.layer_cache.erase(it);
  }

  return any_dirty;
}

// The dirty tiles composited again from the cached layers in order, one band of tiles per
// task.
void composite_dirty_tiles(Pipeline& p, const TileGrid& grid, std::uint64_t width,
                           std::uint64_t height) {
  std::vector<const Layer*> sorted;
  sorted.reserve(p.layer_cache.size());
  for (const auto& [digest, entry] : p.layer_cache) sorted.push_back(&entry.layer);
  std::sort(sorted.begin(), sorted.end(),
            [](const Layer* a, const Layer* b) { return a->order < b->order; });

  std::vector<std::uint64_t> per_band(p.tiles_y, 0);
  parallel_indices(p.tiles_y, [&](std::uint64_t ty) {
    const PixelSpan rows = grid.band_rect(ty);
    const std::span<Pixel> band_pixels(p.image.data() + rows.y0 * width,
                                       (rows.y1 - rows.y0) * width);
    const SurfaceBuffer band(band_pixels, width, rows.y1 - rows.y0);
    for (std::uint64_t tx = 0; tx < p.tiles_x; ++tx) {
      if ((p.tile_flags[ty * p.tiles_x + tx] & kTileDirty) == 0) continue;
      composite_tile(p.simd_level, sorted, band, tx, ty, height, rows.y0);
      per_band[ty] += 1;
    }
  });
  for (std::uint64_t n : per_band) p.composited_tiles += n;
}

}  // namespace

Pipeline::Pipeline(bool bgra_in)
    : textures(random_seed(), random_seed()),
      layer_cache(random_seed()),
      bgra(bgra_in),
      simd_level(detect_simd_level()) {}

void run_pipeline(Pipeline& p, std::uint64_t width, std::uint64_t height,
                  std::span<const ui::ClippedPrimitive> primitives, const ui::TexturesDelta& delta,
                  float pixels_per_point) {
  if (width == 0) panic("assertion failed: width > 0");
  if (height == 0) panic("assertion failed: height > 0");
  if (!(pixels_per_point > 0.0f)) panic("assertion failed: pixels_per_point > 0.0");
  const TileGrid grid = TileGrid::for_picture(width, height);

  begin_frame(p, width, height, grid);
  apply_texture_changes(p.textures, delta.set, p.bgra);

  // After the pruning of the last frame the cache holds at most one entry per order.
  p.previous.assign(primitives.size(), nullptr);
  for (const auto& [digest, entry] : p.layer_cache) {
    if (entry.identity.order < p.previous.size()) p.previous[entry.identity.order] = &entry;
  }
  const FrameContext context{p.tiles_x,      p.tiles_y,        p.surface_size, &p.textures,
                             &p.layer_cache, p.simd_level,     p.bgra,         p.pair_rects,
                             p.specialise,   pixels_per_point, &p.previous};
  std::vector<PrimitiveOutcome> outcomes(primitives.size());
  parallel_indices(primitives.size(), [&](std::size_t i) {
    outcomes[i] = prepare_primitive(context, i, primitives[i]);
  });

  keep_outcomes(p, outcomes, primitives, pixels_per_point);
  outcomes.clear();

  const bool any_dirty = flag_tiles(p);
  if (p.resized || p.fresh_layers != 0 || any_dirty) composite_dirty_tiles(p, grid, width, height);

  free_textures(p.textures, delta.free);
  // The entries may be erased by the next frame before it rebuilds the table.
  std::fill(p.previous.begin(), p.previous.end(), nullptr);
}

void render_frame(Pipeline& pipeline, const SurfaceBuffer& target,
                  std::span<const ui::ClippedPrimitive> primitives,
                  const ui::TexturesDelta& textures_delta, float pixels_per_point) {
  run_pipeline(pipeline, target.width, target.height, primitives, textures_delta, pixels_per_point);
  copy_out(pipeline, target);
}

ui::ClippedPrimitive background_primitive(const ui::Rect& screen, ui::Color32 colour) {
  colour.a = 255;
  ui::Mesh mesh;
  const ui::Vec2 corners[4] = {
      screen.min, {screen.max.x, screen.min.y}, screen.max, {screen.min.x, screen.max.y}};
  for (const ui::Vec2& c : corners) mesh.vertices.push_back({c, {0.0f, 0.0f}, colour});
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return {screen, std::move(mesh)};
}

}  // namespace raster

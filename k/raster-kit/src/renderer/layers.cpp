/*
 * Decides what one primitive adds to a frame: nothing, a layer rendered earlier, or a freshly
 * rendered one. prepare_primitive first compares the primitive with the previous frame's layer of
 * the same order, then prepares the mesh and looks its identity up in the cache, and rasterises
 * only when both miss. A fresh layer covers just the part of the mesh inside the clip and surface,
 * and collect_tiles lists the image tiles where it has visible pixels. Both reuse paths depend on
 * layer_rect and the texture generation coming out the same, bit for bit, as when the layer was
 * stored.
 */
#include <bit>
#include <cmath>
#include <limits>

#include "raster/layer.h"
#include "raster/mesh_render.h"
#include "raster/tile_grid.h"

namespace raster {
namespace {

// Written with comparisons so the result is defined for every finite input; the callers
// test finiteness afterwards.
float max3(float a, float b, float c) {
  float m = a > b ? a : b;
  return m > c ? m : c;
}
float min3(float a, float b, float c) {
  float m = a < b ? a : b;
  return m < c ? m : c;
}

}  // namespace

// All pixels start as zero, which collect_tiles later reads as nothing drawn.
Layer Layer::make(std::uint64_t x0, std::uint64_t y0, std::uint64_t width, std::uint64_t height,
                  std::uint64_t order) {
  Layer layer;
  layer.pixels.assign(width * height, Pixel{0, 0, 0, 0});
  layer.tiles.reserve(64);
  layer.x0 = x0;
  layer.y0 = y0;
  layer.width = width;
  layer.height = height;
  layer.order = order;
  return layer;
}

void render_layer_mesh(bool wide, SimdLevel level, const TextureTable& textures,
                       const SurfaceBuffer& target, const ui::Rect& clip, const PreparedMesh& mesh,
                       float translate_x, float translate_y, bool specialise, bool pair_rects) {
  render_mesh(wide ? SubpixelPrecision::coarse : SubpixelPrecision::fine, level, textures, target,
              clip, mesh, translate_x, translate_y, specialise, pair_rects);
}

// Expects a rendered layer. The tile range is rounded outward to cover the layer and then cut to
// the grid, and the old list is dropped first, so a repeated call does not add duplicates.
void collect_tiles(Layer& layer, std::uint64_t tiles_x, std::uint64_t tiles_y) {
  layer.tiles.clear();
  const std::uint64_t tx0 = layer.x0 / kTileSize;
  const std::uint64_t tx1 = std::min((layer.x0 + layer.width + kTileSize - 1) / kTileSize, tiles_x);
  const std::uint64_t ty0 = layer.y0 / kTileSize;
  const std::uint64_t ty1 =
      std::min((layer.y0 + layer.height + kTileSize - 1) / kTileSize, tiles_y);
  if (tx0 >= tx1 || ty0 >= ty1) return;
  for (std::uint64_t ty = ty0; ty < ty1; ++ty) {
    // Layer rows inside this tile row.
    const std::uint64_t r0 = std::max(ty * kTileSize, layer.y0) - layer.y0;
    const std::uint64_t r1 =
        std::min(ty * kTileSize + kTileSize, layer.y0 + layer.height) - layer.y0;
    for (std::uint64_t tx = tx0; tx < tx1; ++tx) {
      // Converts the tile's span to layer columns. If tiles were 64 wide, a layer at x0 = 70 of
      // width 100 would touch tiles 1 and 2, and tile 1 would map to columns 0 up to but not
      // including 58.
      const std::uint64_t c0 = std::max(tx * kTileSize, layer.x0) - layer.x0;
      const std::uint64_t c1 =
          std::min(tx * kTileSize + kTileSize, layer.x0 + layer.width) - layer.x0;
      bool visible = false;
      // One non-zero pixel settles the tile, so a full scan happens only when the tile is blank or
      // its last pixel is the first one set.
      for (std::uint64_t r = r0; r < r1 && !visible; ++r) {
        const Pixel* row = layer.pixels.data() + r * layer.width;
        for (std::uint64_t c = c0; c < c1; ++c) {
          if (pack_pixel(row[c]) != 0) {
            visible = true;
            break;
          }
        }
      }
      // composite_tile searches for this exact word, so the packing must be the same in both
      // places.
      if (visible) layer.tiles.push_back(static_cast<std::uint32_t>(tx | ty << 16));
    }
  }
}

namespace {

bool same_bits(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The layer's pixel rectangle: the mesh bounds within the clip (in pixels) and the surface.
ui::Rect layer_rect(const FrameContext& context, const ui::Rect& pclip, const MeshBounds& bounds) {
  // The clip is widened to whole pixels while the mesh bounds keep their fractions, so the result
  // may be fractional. It can also be inverted when the mesh lies outside the clip, which
  // prepare_primitive tests for.
  return ui::Rect{{max3(0.0f, std::floor(pclip.min.x), bounds.min.x),
                   max3(0.0f, std::floor(pclip.min.y), bounds.min.y)},
                  {min3(context.surface_size.x, std::ceil(pclip.max.x), bounds.max.x),
                   min3(context.surface_size.y, std::ceil(pclip.max.y), bounds.max.y)}};
}

// The previous frame's layer of this order is reused when the primitive prepares to
// exactly its identity: the same mesh words, rectangle, order and texture generation.
// The digest is a function of those fields, so it is the stored one; the cache lookup
// would find this entry, as it is the only one of this order. True when `out` now says
// reuse. [any thread]
bool reuse_previous_layer(const FrameContext& context, std::uint64_t order,
                          const ui::ClippedPrimitive& primitive, const ui::Mesh& mesh,
                          const ui::Rect& pclip, bool has_prefix, PrimitiveOutcome& out) {
  // The previous frame's entries are indexed by order, and a slot may be null.
  if (context.previous == nullptr || order >= context.previous->size()) return false;
  const RasterLayerCache::Entry* entry = (*context.previous)[order];
  if (entry == nullptr) return false;
  const float ppp = context.pixels_per_point;
  const LayerIdentity& id = entry->identity;
  const auto found = context.textures->generations.find(mesh.texture_id);
  const std::uint64_t generation = found == context.textures->generations.end() ? 0 : found->second;
  // The same retained tessellation (its revision says so) at the same clip and scale
  // prepares to the same leading vertices and triangles: only the rest is compared.
  const Layer& last = entry->layer;
  // Clip and scale are compared by bits because any difference could change the prepared vertices.
  // When one of these tests fails, the whole mesh is compared instead, so a stale revision costs
  // time and not correctness.
  const bool known = has_prefix && last.revision == primitive.revision &&
                     last.retained.vertices == primitive.retained_vertices &&
                     last.retained.indices == primitive.retained_indices &&
                     same_bits(last.revision_pixels_per_point, ppp) &&
                     same_bits(last.revision_clip.min.x, primitive.clip_rect.min.x) &&
                     same_bits(last.revision_clip.min.y, primitive.clip_rect.min.y) &&
                     same_bits(last.revision_clip.max.x, primitive.clip_rect.max.x) &&
                     same_bits(last.revision_clip.max.y, primitive.clip_rect.max.y);
  MeshBounds bounds = empty_bounds();
  // Order and generation go first, so a changed texture is noticed without walking the mesh. The
  // bounds that come out of the comparison feed layer_rect below.
  if (!(id.order == order && id.generation == generation &&
        (known ? prepares_to_after(mesh, ppp, context.bgra, id.mesh, last.retained, bounds)
               : prepares_to(mesh, ppp, context.bgra, id.mesh, bounds))))
    return false;
  // This is written before the rectangle is known to match. If the match then fails,
  // prepare_primitive sets it again from the newly prepared mesh.
  if (has_prefix)
    out.retained.bounds =
        known ? last.retained.bounds : prefix_bounds(id.mesh, primitive.retained_vertices);
  const ui::Rect rect = layer_rect(context, pclip, bounds);
  // An unchanged mesh can still give another rectangle, for example when the clip or the surface
  // size has changed.
  if (!(same_bits(rect.min.x, id.rect.min.x) && same_bits(rect.min.y, id.rect.min.y) &&
        same_bits(rect.max.x, id.rect.max.x) && same_bits(rect.max.y, id.rect.max.y)))
    return false;
  out.kind = PrimitiveOutcome::Kind::reuse;
  // Reuse found here hands over the entry itself and leaves out.identity unset, whereas the cache
  // path in prepare_primitive does the reverse.
  out.previous = entry;
  out.order = order;
  out.x0 = static_cast<std::uint64_t>(std::floor(rect.min.x));
  out.y0 = static_cast<std::uint64_t>(std::floor(rect.min.y));
  return true;
}

// Whether the layer or its mesh extent is too large for the fine-precision rasterizer.
bool needs_wide_precision(std::uint64_t width, std::uint64_t height,
                          const MeshBounds& bounds) noexcept {
  // The mesh extent counts as well as the layer size, because vertices far outside a small clip
  // still go through the rasteriser. The difference of two finite bounds can overflow, and a NaN
  // would pass the greater-than tests, hence the finiteness checks.
  const float extent_x = bounds.max.x - bounds.min.x;
  const float extent_y = bounds.max.y - bounds.min.y;
  const float limit = static_cast<float>(kFinePrecisionLimit);
  return width > kFinePrecisionLimit || height > kFinePrecisionLimit || !std::isfinite(extent_x) ||
         !std::isfinite(extent_y) || extent_x > limit || extent_y > limit;
}

}  // namespace

// Returns the outcome without a kind set when there is nothing to draw: not a mesh, no vertices or
// indices, an empty clip, no overlap with the surface, or a layer over the size limit.
PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t order,
                                   const ui::ClippedPrimitive& primitive) {
  PrimitiveOutcome out;
  const auto* mesh = std::get_if<ui::Mesh>(&primitive.primitive);
  if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return out;

  const float ppp = context.pixels_per_point;
  const ui::Rect pclip{primitive.clip_rect.min * ppp, primitive.clip_rect.max * ppp};
  // Written as a negated less-than so that NaN clip edges are rejected too.
  if (!(pclip.min.x < pclip.max.x) || !(pclip.min.y < pclip.max.y)) return out;

  // A revision of 0 means no retained part. The counts must fit the mesh and end on a whole
  // triangle, otherwise the primitive is handled as entirely new.
  const bool has_prefix =
      primitive.revision != 0 && primitive.retained_vertices <= mesh->vertices.size() &&
      primitive.retained_indices <= mesh->indices.size() && primitive.retained_indices % 3 == 0;
  if (has_prefix) {
    out.revision = primitive.revision;
    out.retained.vertices = primitive.retained_vertices;
    out.retained.indices = primitive.retained_indices;
  }
  if (reuse_previous_layer(context, order, primitive, *mesh, pclip, has_prefix, out)) return out;

  MeshBounds bounds = empty_bounds();
  PreparedMesh prepared = prepare_mesh(*mesh, ppp, context.bgra, bounds);
  if (has_prefix) out.retained.bounds = prefix_bounds(prepared, primitive.retained_vertices);

  const ui::Rect rect = layer_rect(context, pclip, bounds);
  const ui::Vec2 lo = rect.min, hi = rect.max;
  // These tests must come before the casts below, since converting a non-finite float to an
  // integer is undefined. The lower corner is at least 0 by layer_rect.
  if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) ||
      !std::isfinite(hi.y) || !(lo.x < hi.x) || !(lo.y < hi.y)) {
    return out;
  }

  // The prepared mesh is moved away here; from now on it is reached through identity.mesh.
  LayerIdentity identity =
      layer_digest(std::move(prepared), ui::Rect{lo, hi}, order, context.textures->generations);
  const float fx = std::floor(lo.x), fy = std::floor(lo.y);
  const auto x0 = static_cast<std::uint64_t>(fx);
  const auto y0 = static_cast<std::uint64_t>(fy);
  if (context.cache->find(identity) != context.cache->end()) {
    out.kind = PrimitiveOutcome::Kind::reuse;
    out.identity = std::move(identity);
    out.order = order;
    out.x0 = x0;
    out.y0 = y0;
    return out;
  }

  // hi is at most the surface size, which a tile grid bounds far below 2^64.
  const auto x1 = static_cast<std::uint64_t>(std::ceil(hi.x));
  const auto y1 = static_cast<std::uint64_t>(std::ceil(hi.y));
  const std::uint64_t width = x1 - x0, height = y1 - y0;
  // The side limit also bounds the allocation made by Layer::make, which multiplies the two.
  if (width == 0 || height == 0 || width > kMaxLayerSide || height > kMaxLayerSide) return out;
  const bool wide = needs_wide_precision(width, height, bounds);

  Layer layer = Layer::make(x0, y0, width, height, order);
  const SurfaceBuffer surface(layer.pixels, width, height);
  // The layer starts on a whole pixel, and the clip keeps the fraction. For x from 10.25 to 20.5,
  // fx is 10, the width is 21 - 10 = 11, and the clip in the layer runs from 0.25 to 10.5. The
  // mesh moves by whole pixels, here -10.
  const ui::Vec2 shift{lo.x - fx, lo.y - fy};
  const ui::Rect layer_clip{shift, {(hi.x - lo.x) + shift.x, (hi.y - lo.y) + shift.y}};
  render_layer_mesh(wide, context.simd_level, context.textures->textures, surface, layer_clip,
                    identity.mesh, -fx, -fy, context.specialise, context.pair_rects);
  // Has to follow rendering, since it reads the finished pixels.
  collect_tiles(layer, context.tiles_x, context.tiles_y);

  out.kind = PrimitiveOutcome::Kind::fresh;
  // The moves come last because rendering reads identity.mesh and the surface views the layer's
  // pixels.
  out.identity = std::move(identity);
  out.layer = std::move(layer);
  out.order = order;
  out.x0 = x0;
  out.y0 = y0;
  return out;
}

}  // namespace raster

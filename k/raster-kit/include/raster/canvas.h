#pragma once
// The canvas: rebuilding image tiles from the layers that list them, and compositing the
// image onto the caller's target where some layer covers a tile.

#include <cstdint>
#include <span>

#include "raster/layer.h"
#include "raster/simd_level.h"
#include "raster/surface_buffer.h"

namespace raster {

struct Pipeline;

// Clears tile (tx, ty) inside `band` (the image rows from `band_first_row`, 64 ty, on) and
// composites, in list order, every layer that lists the tile. `layers` is sorted by order.
// [worker: one band per worker]
void composite_tile(SimdLevel level, std::span<const Layer* const> layers,
                    const SurfaceBuffer& band, std::uint64_t tx, std::uint64_t ty,
                    std::uint64_t image_height, std::uint64_t band_first_row);

// Composites the image onto the target in every covered tile, bands in parallel. Stops the
// program when the target's pixel count differs from the image's. [ui thread]
void copy_out(const Pipeline& pipeline, const SurfaceBuffer& target);

}  // namespace raster
